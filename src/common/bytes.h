// Little-endian field codecs for the fixed-size records on disk.
//
// Every record of the BBS's files and of the door's own files is encoded and
// decoded field by field at its offset through these helpers, never by
// casting a packed struct. The Get/Put forms REQUIRE that the buffer is
// large enough for the field: every record decoder makes sure of its whole
// record once, up front, through WholeRecord.
#ifndef OWLGATE_COMMON_BYTES_H_
#define OWLGATE_COMMON_BYTES_H_

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace owlgate {

using Bytes = std::span<const uint8_t>;
using MutableBytes = std::span<uint8_t>;

inline uint8_t GetU8(Bytes b, size_t off) { return b[off]; }
inline uint16_t GetU16(Bytes b, size_t off) {
  return static_cast<uint16_t>(b[off] | (b[off + 1] << 8));
}
inline uint32_t GetU32(Bytes b, size_t off) {
  return static_cast<uint32_t>(b[off]) | (static_cast<uint32_t>(b[off + 1]) << 8) |
         (static_cast<uint32_t>(b[off + 2]) << 16) | (static_cast<uint32_t>(b[off + 3]) << 24);
}
inline int16_t GetI16(Bytes b, size_t off) { return static_cast<int16_t>(GetU16(b, off)); }
inline int32_t GetI32(Bytes b, size_t off) { return static_cast<int32_t>(GetU32(b, off)); }

// The record a decoder reads: `b` itself when it holds all `size` bytes,
// else a zero-filled copy of it in `padded` (a record cut short reads as
// zeros past its end, like a file's record past the end of the file). Every
// record decoder starts with it, so no field read runs past its buffer.
inline Bytes WholeRecord(Bytes b, size_t size, std::vector<uint8_t>& padded) {
  if (b.size() >= size) return b;
  padded.assign(size, 0);
  for (size_t i = 0; i < b.size(); ++i) padded[i] = b[i];
  return padded;
}

// Zeroes the first `size` bytes: an encoder's record before its fields go
// in, so every byte no field names is 0.
inline void ZeroFill(MutableBytes b, size_t size) { std::memset(b.data(), 0, size); }

inline void PutU8(MutableBytes b, size_t off, uint8_t v) { b[off] = v; }
inline void PutU16(MutableBytes b, size_t off, uint16_t v) {
  b[off] = static_cast<uint8_t>(v);
  b[off + 1] = static_cast<uint8_t>(v >> 8);
}
inline void PutU32(MutableBytes b, size_t off, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[off + i] = static_cast<uint8_t>(v >> (8 * i));
}
inline void PutI16(MutableBytes b, size_t off, int16_t v) {
  PutU16(b, off, static_cast<uint16_t>(v));
}
inline void PutI32(MutableBytes b, size_t off, int32_t v) {
  PutU32(b, off, static_cast<uint32_t>(v));
}

// ShortString field of capacity `cap`: one length byte at `off`, then `cap`
// character bytes. A stored length above the capacity is read cut to the
// capacity (damaged or foreign files must never make us read past the
// field). The field occupies cap + 1 bytes.
inline std::string GetShortString(Bytes b, size_t off, size_t cap) {
  size_t len = b[off];
  if (len > cap) len = cap;
  return std::string(reinterpret_cast<const char*>(b.data() + off + 1), len);
}
// Writes `s` cut to `cap` characters; the unused tail of the field is zeroed
// so records are byte-for-byte reproducible.
inline void PutShortString(MutableBytes b, size_t off, size_t cap, std::string_view s) {
  size_t len = s.size() < cap ? s.size() : cap;
  b[off] = static_cast<uint8_t>(len);
  for (size_t i = 0; i < cap; ++i)
    b[off + 1 + i] = i < len ? static_cast<uint8_t>(s[i]) : 0;
}

// As PutShortString, except that a field already holding `s` is left as it
// is, unused tail included: a record read and written back keeps every byte
// another program wrote, while a changed or new field is written in full.
inline void PutShortStringIfChanged(MutableBytes b, size_t off, size_t cap, std::string_view s) {
  if (GetShortString(b, off, cap) != s) PutShortString(b, off, cap, s);
}

// NUL-terminated text in a fixed field of `size` bytes (the offline-mail
// formats): read up to the first NUL or the field's end.
inline std::string GetCString(Bytes b, size_t off, size_t size) {
  size_t n = 0;
  while (n < size && b[off + n] != 0) ++n;
  return std::string(reinterpret_cast<const char*>(b.data() + off), n);
}
// Writes `s` cut to `size` bytes, the rest NUL-filled (no terminator when the
// text fills the field, as the formats allow).
inline void PutCString(MutableBytes b, size_t off, size_t size, std::string_view s) {
  const size_t n = s.size() < size ? s.size() : size;
  if (n > 0) std::memcpy(b.data() + off, s.data(), n);
  std::memset(b.data() + off + n, 0, size - n);
}

}  // namespace owlgate

#endif  // OWLGATE_COMMON_BYTES_H_
