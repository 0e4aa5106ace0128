// Code page 437 text, the door's and the BBS's own, to and from UTF-8, for
// callers and tools on UTF-8 terminals. Bytes below 80h are ASCII and stay
// as they are both ways (control bytes and escape sequences included);
// bytes 80h to FFh are the CP437 letters, box-drawing and block glyphs.
#ifndef OWLGATE_TERMINAL_CP437_UTF8_H_
#define OWLGATE_TERMINAL_CP437_UTF8_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace owlgate {

// One CP437 byte as UTF-8 (one to three bytes).
std::string Cp437ByteToUtf8(uint8_t ch);
std::string Cp437ToUtf8(std::string_view cp437);

// The CP437 byte of a code point, or -1 when CP437 has none.
int UnicodeToCp437(char32_t code_point);
// Length of the UTF-8 sequence a lead byte starts (1 to 4), or 0 for a
// byte that cannot start one (a continuation byte, C0h, C1h, F5h..FFh).
size_t Utf8SequenceLength(uint8_t lead);
// Decodes one whole sequence (its length as Utf8SequenceLength says);
// false for a malformed or overlong one.
bool DecodeUtf8(std::string_view sequence, char32_t& code_point);

// UTF-8 text to CP437. False when the text is not UTF-8 or holds a
// character CP437 lacks; `bad` then holds that character (or the bad
// bytes) as found, and `out` what was converted before it.
bool Utf8ToCp437(std::string_view utf8, std::string& out, std::string* bad = nullptr);

}  // namespace owlgate

#endif  // OWLGATE_TERMINAL_CP437_UTF8_H_
