#include "msgbase/date_key.h"

namespace owlgate {

int32_t ComputeDateKey(uint8_t y, uint8_t mo, uint8_t d, uint8_t h, uint8_t m, int random) {
  const uint8_t r = static_cast<uint8_t>(random & 0x7F);
  const uint8_t b3 = static_cast<uint8_t>(((y - 87) << 3) | (mo >> 1));
  const uint8_t b2 = static_cast<uint8_t>((mo << 7) | (d << 2) | (h >> 3));
  const uint8_t b1 = static_cast<uint8_t>((h << 5) | (m >> 1));
  const uint8_t b0 = static_cast<uint8_t>((m << 7) | r);
  const uint32_t raw = (static_cast<uint32_t>(b3) << 24) | (static_cast<uint32_t>(b2) << 16) |
                       (static_cast<uint32_t>(b1) << 8) | b0;
  int64_t key = static_cast<int32_t>(raw);
  if (key < 0) key = -key;
  // -INT32_MIN does not fit; it needs (y - 87) mod 32 = 16 with every other
  // bit zero (month 0, day 0), which no real date gives. Keep it in range.
  if (key > INT32_MAX) key = INT32_MAX;
  return static_cast<int32_t>(key);
}

}  // namespace owlgate
