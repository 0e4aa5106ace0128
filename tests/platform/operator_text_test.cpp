// What an operator's line may put on the terminal.
#include "platform/operator_text.h"

#include <gtest/gtest.h>

#include <string>

namespace owlgate::platform {
namespace {

TEST(PrintableOperatorText, KeepsTextAndShowsEveryControlAsAQuestionMark) {
  const struct {
    std::string In;
    std::string Out;
  } cases[] = {
      {"owlgate: WorkDir C:\\WORK\\ (/srv/work/)", "owlgate: WorkDir C:\\WORK\\ (/srv/work/)"},
      // BEL, BS, FF, TAB, CR, LF, DEL and an escape sequence.
      {"a\a\b\fb\tc\r\nd\x7F", "a???b?c??d?"},
      {"\x1b[2J\x1b]0;title\x07", "?[2J?]0;title?"},
      // UTF-8 stays; a C1 control in UTF-8 (U+009B, CSI) does not.
      {"caf\xC3\xA9 \xE2\x94\x80 \xF0\x9F\xA6\x89", "caf\xC3\xA9 \xE2\x94\x80 \xF0\x9F\xA6\x89"},
      {"x\xC2\x9B" "2Jy", "x?2Jy"},
      // Bytes that are no UTF-8 are the BBS's code page 437: é, ─, ü,
      // and a lone 9Bh (CSI on an 8-bit terminal) as ¢.
      {"CAF\x82 \xC4 \x81", "CAF\xC3\xA9 \xE2\x94\x80 \xC3\xBC"},
      {"\x9B" "2J", "\xC2\xA2" "2J"},
      // Cut, overlong and surrogate sequences are bytes of code page 437.
      {"\xC3", "\xE2\x94\x9C"},
      {"\xC0\xAF", "\xE2\x94\x94\xC2\xBB"},
      {"\xED\xA0\x80", "\xCF\x86\xC3\xA1\xC3\x87"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(PrintableOperatorText(c.In), c.Out) << c.In;
}

}  // namespace
}  // namespace owlgate::platform
