/*
 * Builds the values a node's record holds during a call or when idle, puts them into the record's
 * bytes, and judges the caller's terminal and locale from their names. RemoteCaller and IdleNode
 * only fill a CallerFields, and PutCallerFields alone knows where each value goes. The two tests
 * work on the strings passed in and read no environment themselves.
 */
#include "launcher/caller_fields.h"

#include <string>

#include "bbsdata/system_config.h"
#include "common/text.h"

namespace owlgate::launcher {

CallerFields RemoteCaller(int32_t record, bool ansi, uint16_t minutes) {
  CallerFields f;
  f.CallerRecord = record;
  f.Remote = true;
  f.Ansi = ansi;
  f.MinutesLeft = minutes;
  f.ConnectRateIndex = kNetworkRateIndex;
  return f;
}

CallerFields IdleNode() { return CallerFields{}; }

void PutCallerFields(const CallerFields& f, MutableBytes r) {
  PutI32(r, kCfgCallerRecord, f.CallerRecord);
  PutU8(r, kCfgRemoteFlagA, f.Remote ? 1 : 0);
  PutU8(r, kCfgRemoteFlagB, f.Remote ? 1 : 0);
  PutU8(r, kCfgConnectRateIndex, f.ConnectRateIndex);
  PutU8(r, kCfgCallerAnsi, f.Ansi ? 1 : 0);
  PutU16(r, kCfgMinutesLeft, f.MinutesLeft);
  // Zero for a call and for an idle node alike, so neither value has a field in CallerFields.
  PutU8(r, kCfgComPort, 0);
  PutU8(r, kCfgFixedRateCode, 0);
}

bool TerminalTakesAnsi(std::string_view term) {
  const std::string t = LowerStr(term);
  if (t.empty() || t == "dumb" || t == "unknown") return false;
  static constexpr std::string_view kFamilies[] = {
      "xterm",     "screen", "tmux",    "rxvt",   "linux",      "vt1",   "vt2",        "vt3",
      "vt4",       "vt5",    "ansi",    "pcansi", "cygwin",     "putty", "konsole",    "gnome",
      "alacritty", "kitty",  "foot",    "st-",    "wezterm",    "iterm", "eterm",      "cons25",
      "scoansi",   "mintty", "contour", "vte",    "terminator", "xfce",  "ms-terminal"};
  // Matches by prefix: "xterm-256color" passes through "xterm" and "vt100" through "vt1". A name
  // shorter than the prefix does not match.
  for (std::string_view f : kFamilies)
    if (t.compare(0, f.size(), f) == 0) return true;
  // Compared whole, as a bare "st" prefix would accept unrelated names that begin with these
  // letters.
  return t == "st";
}

bool LocaleIsUtf8(std::string_view lc_all, std::string_view lc_ctype, std::string_view lang) {
  // Only the first non-empty value counts: LC_ALL "C" gives false even when LANG names UTF-8.
  std::string_view locale = !lc_all.empty() ? lc_all : !lc_ctype.empty() ? lc_ctype : lang;
  const std::string l = LowerStr(locale);
  // "C.UTF-8", "en_GB.utf8", "de_DE.UTF-8@euro": the codeset follows the dot.
  const size_t dot = l.find('.');
  if (dot == std::string::npos) return false;
  // In "de_de.utf-8@euro" the dot is at 5 and the "@" at 11, so 5 characters are taken: "utf-8".
  // Without an "@" the count runs past the end and substr stops there.
  const std::string codeset = l.substr(dot + 1, l.find('@', dot) - dot - 1);
  return codeset == "utf-8" || codeset == "utf8";
}

}  // namespace owlgate::launcher
