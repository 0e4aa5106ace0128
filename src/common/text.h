// Text helpers used across the door. Letters are ASCII only (a-z, A-Z); no
// other byte changes case. Results are ShortStrings of at most 255
// characters where the record they go into says so; these helpers work on
// std::string and do not cut unless stated.
#ifndef OWLGATE_COMMON_TEXT_H_
#define OWLGATE_COMMON_TEXT_H_

#include <cstdint>
#include <string>
#include <string_view>

namespace owlgate {

// a-z to A-Z; every other byte as it is.
char UpperChar(char c);
// Equality with a-z and A-Z taken as the same letters; no other byte.
bool EqualsIgnoringCase(std::string_view a, std::string_view b);
std::string PadRight(std::string_view s, uint8_t width, char fill);
std::string PadLeft(std::string_view s, uint8_t width, char fill);
std::string LeftStr(std::string_view s, uint8_t count);
std::string UpperStr(std::string_view s);
std::string LowerStr(std::string_view s);
std::string ProperStr(std::string_view s);
// The same into `out` (its buffer reused).
void ProperStr(std::string_view s, std::string& out);
// mode (upper-cased first): 'L' leading, 'R' trailing, 'B' both, 'A' all.
std::string Strip(char mode, char c, std::string_view s);
std::string IntToStr(int32_t n);
// Decimal text of v with a "0" in front when it has one digit ("07", "12",
// "1994"): the door's dates and times.
std::string TwoDigits(int32_t v);
int16_t StrToInt(std::string_view s);
int16_t MinInt(int16_t a, int16_t b);
int16_t MaxInt(int16_t a, int16_t b);
void UpperInPlace(std::string& s);
void TrimInPlace(std::string& s);
// A blank or a tab: what separates the words of a command line.
bool IsBlankOrTab(char c);
// The first word of `text` (words separated by blanks and tabs); empty when
// there is none.
std::string_view FirstWord(std::string_view text);

}  // namespace owlgate

#endif  // OWLGATE_COMMON_TEXT_H_
