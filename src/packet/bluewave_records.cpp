/*
 * Fixed-layout records are written field by field at explicit byte offsets into a buffer the
 * caller supplies. Each encoder zero-fills its record first, so gaps between fields stay zero. The
 * remaining functions build a flag word and a fixed-form date text.
 */
#include "packet/bluewave_records.h"

#include "common/text.h"

namespace owlgate {

void EncodeInfHeader(const InfHeaderFields& f, MutableBytes out) {
  ZeroFill(out, kInfHeaderSize);
  PutU8(out, 0, 2);
  // Slot i starts at 1 + 13 * i, so the fifth covers bytes 53 to 65; a sixth would reach byte 78
  // and overlap the name at 76.
  for (size_t i = 0; i < f.ReaderFiles.size(); ++i)
    PutCString(out, 1 + 13 * i, 13, f.ReaderFiles[i]);
  PutCString(out, 76, 43, f.CallerName);
  PutCString(out, 119, 43, f.CallerName);
  PutCString(out, 192, 41, f.SysopName);
  PutCString(out, 235, 65, f.BbsName);
}

void EncodeInfArea(const InfAreaFields& f, MutableBytes out) {
  ZeroFill(out, kInfAreaSize);
  // Decimal text, not a binary number; EncodeMix writes the area number the same way, so equal
  // numbers give equal bytes in both records.
  PutCString(out, 0, 6, std::to_string(f.AreaNumber));
  PutCString(out, 6, 21, f.Tag);
  PutCString(out, 27, 50, f.Title);
  PutU16(out, 77, f.Flags);
}

void EncodeMix(const MixFields& f, MutableBytes out) {
  ZeroFill(out, kMixRecordSize);
  PutCString(out, 0, 6, std::to_string(f.AreaNumber));
  PutU16(out, 6, f.Count);
  PutU16(out, 8, f.Personal);
  PutU32(out, 10, f.FtiOffset);
}

void EncodeFti(const FtiFields& f, MutableBytes out) {
  ZeroFill(out, kFtiRecordSize);
  PutCString(out, 0, 36, f.From);
  PutCString(out, 36, 36, f.To);
  PutCString(out, 72, 72, f.Subject);
  PutCString(out, 144, 20, f.DateText);
  PutU16(out, 164, f.Number);
  PutU16(out, 166, f.ReplyTo);
  PutU16(out, 168, f.ReplyAt);
  PutU32(out, 170, f.TextPosition);
  PutU32(out, 174, f.TextLength);
  PutU16(out, 178, 0);
  PutU16(out, 180, f.Zone);
  PutU16(out, 182, f.Net);
  PutU16(out, 184, f.Node);
}

uint16_t AreaFlags(bool networked, bool may_post, bool joined) {
  uint16_t flags = kAreaFlagBase;
  if (networked) flags |= kAreaFlagNetworked;
  if (may_post) flags |= kAreaFlagPost;
  if (joined) flags |= kAreaFlagJoined;
  return flags;
}

std::string BlueWaveDateText(int day, int month, int year, int hour, int minute) {
  std::string text;
  BlueWaveDateText(day, month, year, hour, minute, text);
  return text;
}

// Replaces whatever text held. Day 5, month 3, year 94, 14:07 gives "05 Mar 94  14:07:00": 19
// characters, one less than the date field in EncodeFti.
void BlueWaveDateText(int day, int month, int year, int hour, int minute, std::string& text) {
  static constexpr const char* kMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                              "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  const char* name = month >= 1 && month <= 12 ? kMonths[month - 1] : "???";
  text.clear();
  const auto two_digits = [&](int v) {
    if (v >= 0 && v < 100) {
      text.push_back(static_cast<char>('0' + v / 10));
      text.push_back(static_cast<char>('0' + v % 10));
    } else {
      text.append(TwoDigits(v));
    }
  };
  two_digits(day);
  text.append(" ").append(name).append(" ");
  two_digits(year);
  text.append("  ");
  two_digits(hour);
  text.append(":");
  two_digits(minute);
  text.append(":00");
}

}  // namespace owlgate
