/*
 * Checks how raw reply bytes become text that can be posted. Body tests shape their input with
 * Blocks, which pads it to whole 128-byte blocks, and send it through Reflow to get a list of
 * lines. Header tests build a block or a field by hand and compare what the decoder, the block
 * count parser and the control byte filter make of it. The tests share no state, so their order
 * does not matter.
 */
#include "upload/qwk_reflow.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "packet/qwk_reply_header.h"
#include "upload/reply_posting.h"
#include "upload/reply_text.h"

namespace owlgate {
namespace {

using Lines = std::vector<std::string>;

// Kept as a string of its own because a hex escape takes in every hex digit after it: "\xE3"
// written directly before a letter such as "c" would be read as one longer escape.
const std::string kEnd = "\xE3";

// `text` filled with `fill` to whole 128-byte blocks (at least `blocks`).
std::string Blocks(const std::string& text, char fill = ' ', size_t blocks = 1) {
  // Rounds up to whole blocks: 12 bytes give (12 + 127) / 128 = 1 block, 129 bytes give 2. An
  // empty text gives 0 and is raised to `blocks`.
  size_t n = (text.size() + 127) / 128;
  if (n < blocks) n = blocks;
  std::string out = text;
  out.resize(n * 128, fill);
  return out;
}

Lines Reflow(const std::string& bytes, size_t max_lines = kReplyTextLineCap) {
  // The length goes along with the pointer, so NUL bytes in the padding are part of the input and
  // do not end it.
  return ReflowQwkText(Bytes(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()),
                       max_lines);
}

TEST(QwkReflowTest, LineEndsWidthAndPadding) {
  const std::string a100(100, 'a');
  // In the CR LF case 36 b's, the two dropped bytes and 36 c's make up the 74, so the first line
  // shows only 72 characters and 4 c's are left for the second.
  struct Case {
    const char* What;
    std::string Text;
    Lines Want;
  } cases[] = {
      {"E3h ends lines, padding blanks dropped",
       Blocks("Hello" + kEnd + "World" + kEnd),
       {"Hello", "World"}},
      {"a 100-byte line splits after 74 bytes",
       Blocks(a100 + kEnd),
       {std::string(74, 'a'), std::string(26, 'a')}},
      {"CR LF dropped but counted towards the 74",
       Blocks(std::string(36, 'b') + "\r\n" + std::string(40, 'c') + kEnd),
       {std::string(36, 'b') + std::string(36, 'c'), std::string(4, 'c')}},
      {"E3h right after E3h is an empty line",
       Blocks("One" + kEnd + kEnd + "Two" + kEnd),
       {"One", "", "Two"}},
      {"padding of two whole blocks makes no blank lines", Blocks("Only" + kEnd, ' ', 3), {"Only"}},
      {"NUL padding is padding too", Blocks("Only" + kEnd, '\0', 2), {"Only"}},
      {"an unterminated last line is kept",
       Blocks("First" + kEnd + "Last words"),
       {"First", "Last words"}},
      {"bytes 80h..FFh are text", Blocks("\x80\xC4\xFF" + kEnd), {"\x80\xC4\xFF"}},
      {"blanks inside the text stay",
       Blocks("a   b" + kEnd + "   " + kEnd + "c" + kEnd),
       {"a   b", "   ", "c"}},
      {"an empty text has no lines", Blocks(""), {}},
  };
  for (const Case& c : cases) EXPECT_EQ(Reflow(c.Text), c.Want) << c.What;
}

TEST(QwkReflowTest, CounterRunsAcrossBlockBoundaries) {
  // 120 bytes then a line end in the next block: 74 + 46 with the boundary
  // at byte 128 in between.
  const std::string text = Blocks(std::string(120, 'x') + "yyyyyyyy" + "zz" + kEnd);
  // 130 text bytes split into 74 and 56 (46 x, 8 y, 2 z). A line broken at the block edge would
  // leave "zz" on its own.
  EXPECT_EQ(Reflow(text), (Lines{std::string(74, 'x'), std::string(46, 'x') + "yyyyyyyyzz"}));
}

TEST(QwkReflowTest, StopsAtTheLineCapacity) {
  std::string text;
  // 500 lines of 5 bytes are 2500 bytes, padded to 20 blocks. The count has to stay above
  // kReplyTextLineCap or the cap is not reached.
  for (int i = 0; i < 500; ++i) text += "line" + kEnd;
  const Lines lines = Reflow(Blocks(text));
  ASSERT_EQ(lines.size(), kReplyTextLineCap);
  EXPECT_EQ(lines.back(), "line");
}

TEST(QwkReplyHeaderTest, DecodesTheFieldsTheImportUses) {
  std::array<uint8_t, kQwkReplyBlockSize> block{};
  block.fill(' ');
  // Writes no terminator: the rest of the field keeps the blanks from fill().
  auto put = [&](size_t off, const std::string& s) {
    for (size_t i = 0; i < s.size(); ++i) block[off + i] = static_cast<uint8_t>(s[i]);
  };
  put(0, "+");
  put(21, "  all                    ");
  put(46, "ann reader");
  put(71, " Re: Mixed Case Subject  ");
  put(116, " 1 2  ");
  block[123] = 2;  // conference 258: low byte 2, high byte 1
  block[124] = 1;
  const QwkReplyHeader h = DecodeQwkReplyHeader(block);
  EXPECT_EQ(h.To, "ALL");
  EXPECT_EQ(h.From, "ANN READER");
  EXPECT_EQ(h.Subject, "Re: Mixed Case Subject");
  // Blanks are dropped wherever they stand, so " 1 2  " reads as 12.
  EXPECT_EQ(h.BlockCount, 12);
  // Only the byte at 123 counts here; the 1 at 124 does not raise the result.
  EXPECT_EQ(h.Conference, 2);
  EXPECT_TRUE(h.IsPrivate);

  // Private, comment to the sysop, password protected: none is public.
  for (const char status : {'*', '+', '~', '`', '%', '^', '!', '#', '$', ' ', '-'}) {
    block[0] = static_cast<uint8_t>(status);
    EXPECT_EQ(DecodeQwkReplyHeader(block).IsPrivate, status != ' ' && status != '-') << status;
  }
}

TEST(ReplyHeaderTextTest, ControlBytesGoAndEverythingFrom20hStays) {
  // Only the ESC byte goes, not the sequence it starts, so "[1m" stays as text. 7Fh goes too,
  // although it lies above 20h.
  EXPECT_EQ(WithoutControlBytes("\x1B[1m\x1B]0;t\x07\xB0\xDB\xFF ok\x7F\t\r\n\x00"),
            std::string("[1m]0;t\xB0\xDB\xFF ok"));
  // Cut after cleaning: the 25 characters kept are all visible ones.
  const MessageHeader h = NewReplyHeader(std::string(10, '\x1B') + std::string(30, 'f'), "\x01TO",
                                         "\x7F" + std::string(45, 's'));
  // 10 ESC and 30 f's: cutting to 25 before cleaning would leave just 15 f's.
  EXPECT_EQ(h.From, std::string(25, 'f'));
  EXPECT_EQ(h.To, "TO");
  EXPECT_EQ(h.Subject, std::string(40, 's'));
}

TEST(QwkReplyHeaderTest, BlockCountField) {
  // A field that is not wholly a number counts as 0, so "1x" does not give 1. The NUL cases pass
  // their length because a plain literal would end at the first NUL.
  struct Case {
    std::string Field;
    int32_t Want;
  } cases[] = {
      {"3     ", 3},      {"     3", 3}, {std::string("2\0\0\0\0\0", 6), 2},
      {"999999", 999999}, {"      ", 0}, {"abc   ", 0},
      {"-5    ", 0},      {"1x    ", 0}, {std::string(6, '\0'), 0},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseQwkBlockCount(c.Field), c.Want) << c.Field;
}

}  // namespace
}  // namespace owlgate
