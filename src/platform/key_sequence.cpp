// Terminal escape sequences for cursor and function keys, read as the PC's
// extended keys (keyboard.h).
#include "platform/key_sequence.h"

#include <string_view>

namespace owlgate::platform {

namespace {

constexpr uint8_t kEsc = 0x1B;

// Scan codes of the PC keyboard for the keys terminals send as sequences.
constexpr uint8_t kScanF1 = 59, kScanF6 = 64, kScanF11 = 133, kScanF12 = 134;
constexpr uint8_t kScanHome = 71, kScanUp = 72, kScanPgUp = 73, kScanLeft = 75, kScanRight = 77,
                  kScanEnd = 79, kScanDown = 80, kScanPgDn = 81, kScanIns = 82, kScanDel = 83;

int ScanForLetter(char c) {
  switch (c) {
    case 'A':
      return kScanUp;
    case 'B':
      return kScanDown;
    case 'C':
      return kScanRight;
    case 'D':
      return kScanLeft;
    case 'H':
      return kScanHome;
    case 'F':
      return kScanEnd;
    case 'P':
      return kScanF1;
    case 'Q':
      return kScanF1 + 1;
    case 'R':
      return kScanF1 + 2;
    case 'S':
      return kScanF1 + 3;
    default:
      return -1;
  }
}

int ScanForTilde(int n) {
  switch (n) {
    case 1:
    case 7:
      return kScanHome;
    case 2:
      return kScanIns;
    case 3:
      return kScanDel;
    case 4:
    case 8:
      return kScanEnd;
    case 5:
      return kScanPgUp;
    case 6:
      return kScanPgDn;
    case 11:
    case 12:
    case 13:
    case 14:
    case 15:
      return kScanF1 + (n - 11);
    case 17:
    case 18:
    case 19:
    case 20:
    case 21:
      return kScanF6 + (n - 17);
    case 23:
      return kScanF11;
    case 24:
      return kScanF12;
    default:
      return -1;
  }
}

}  // namespace

SequenceMatch MatchKeySequence(std::string_view s) {
  SequenceMatch m;
  if (s.empty() || static_cast<uint8_t>(s[0]) != kEsc) return m;
  if (s.size() < 2) {
    m.Incomplete = true;
    return m;
  }
  if (s[1] == 'O') {  // SS3: F1-F4 and the application cursor keys
    if (s.size() < 3) {
      m.Incomplete = true;
      return m;
    }
    m.Scan = ScanForLetter(s[2]);
    m.Length = m.Scan >= 0 ? 3 : 0;
    return m;
  }
  if (s[1] != '[') return m;
  if (s.size() >= 3 && s[2] == '[') {  // the Linux console's F1-F5: ESC [ [ A..E
    if (s.size() < 4) {
      m.Incomplete = true;
      return m;
    }
    if (s[3] >= 'A' && s[3] <= 'E') {
      m.Scan = kScanF1 + (s[3] - 'A');
      m.Length = 4;
    }
    return m;
  }
  // CSI: parameters (digits and ';'), then a final byte.
  constexpr size_t kMaxSequence = 16;
  int first = -1;
  bool in_first = true;
  for (size_t i = 2; i < s.size() && i < kMaxSequence; ++i) {
    char c = s[i];
    if (c >= '0' && c <= '9') {
      if (in_first) first = (first < 0 ? 0 : first * 10) + (c - '0');
      if (first > 1000) return m;
      continue;
    }
    if (c == ';') {
      in_first = false;  // modifiers (shift, ctrl) do not change the key
      continue;
    }
    if (c == '~') {
      m.Scan = ScanForTilde(first);
    } else if (c >= 0x40 && c <= 0x7E) {
      m.Scan = ScanForLetter(c);
      if (c == 'P' || c == 'Q' || c == 'R' || c == 'S') {
        m.Scan = first <= 1 ? m.Scan : -1;
      }
    } else {
      return m;
    }
    m.Length = m.Scan >= 0 ? i + 1 : 0;
    return m;
  }
  m.Incomplete = s.size() < kMaxSequence;
  return m;
}

}  // namespace owlgate::platform
