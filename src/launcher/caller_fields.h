// The caller's fields of a node's CONFIG.SL2 that the node launcher writes
// for a call, and the local idle state it writes back afterwards. Only
// these bytes of the 6858-byte record change; offsets as in
// bbsdata/system_config.h:
//   616  i32  CallerRecord      USER.SL2 record of the caller (0 when idle)
//   689  u8   RemoteFlagA       1 for a remote caller, both 0 when idle
//   690  u8   RemoteFlagB
//   691  u8   ConnectRateIndex  9 (38400, the fastest rate the index knows)
//   693  u8   CallerAnsi        1 when the caller's terminal takes ANSI
//   695  u16  MinutesLeft
//   709  u8   ComPort           0: no COM port, the line is the connection
//   808  u8   FixedRateCode     0: no fixed port rate
#ifndef OWLGATE_LAUNCHER_CALLER_FIELDS_H_
#define OWLGATE_LAUNCHER_CALLER_FIELDS_H_

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "common/bytes.h"

namespace owlgate::launcher {

inline constexpr uint8_t kNetworkRateIndex = 9;  // 38400 bits per second

struct CallerFields {
  int32_t CallerRecord = 0;
  bool Remote = false;
  bool Ansi = false;
  uint16_t MinutesLeft = 0;
  uint8_t ConnectRateIndex = 0;
};

// What a call on the line writes: the caller's record, remote, ANSI, the
// minutes left and the network's connect rate.
CallerFields RemoteCaller(int32_t record, bool ansi, uint16_t minutes);
// The node with no caller on it.
CallerFields IdleNode();

// Writes the fields into a whole record (REQUIRES record.size() >= 6858);
// every other byte stays as it is.
void PutCallerFields(const CallerFields& fields, MutableBytes record);

// Offsets and sizes of the bytes PutCallerFields writes, in record order.
struct FieldSpan {
  size_t Offset;
  size_t Size;
};
inline constexpr FieldSpan kCallerFieldSpans[] = {{616, 4}, {689, 1}, {690, 1}, {691, 1},
                                                  {693, 1}, {695, 2}, {709, 1}, {808, 1}};

// Whether a terminal named by TERM takes the door's ANSI screens: the
// families of ANSI (ECMA-48) terminals and emulators; not "dumb", not an
// empty or missing TERM, not a name this list does not know.
bool TerminalTakesAnsi(std::string_view term);
// Whether the locale the connection passes (LC_ALL, else LC_CTYPE, else
// LANG: the first one set and not empty) uses UTF-8.
bool LocaleIsUtf8(std::string_view lc_all, std::string_view lc_ctype, std::string_view lang);

}  // namespace owlgate::launcher

#endif  // OWLGATE_LAUNCHER_CALLER_FIELDS_H_
