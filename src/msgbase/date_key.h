// DateKey: the 32-bit key, unique within a base, that orders messages by the
// time they were written. Bits (after the sign fix below):
//   27..31  (year mod 100 - 87) mod 32
//   23..26  month
//   18..22  day
//   13..17  hour
//    7..12  minute
//    0..6   random number 0..127
// Each of the four bytes is computed in 8 bits (higher bits dropped). A key
// whose 32-bit signed value is negative (years whose (y - 87) mod 32 is 16
// or more) is stored negated.
#ifndef OWLGATE_MSGBASE_DATE_KEY_H_
#define OWLGATE_MSGBASE_DATE_KEY_H_

#include <cstdint>

namespace owlgate {

// `random` is taken modulo 128.
int32_t ComputeDateKey(uint8_t year, uint8_t month, uint8_t day, uint8_t hour, uint8_t minute,
                       int random);

}  // namespace owlgate

#endif  // OWLGATE_MSGBASE_DATE_KEY_H_
