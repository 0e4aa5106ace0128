#include "upload/bluewave_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace owlgate {
namespace {

using Lines = std::vector<std::string>;

TEST(BlueWaveTextTest, LineRules) {
  const std::string l90(90, 'q');
  struct Case {
    const char* What;
    std::string Text;
    Lines Want;
  } cases[] = {
      {"CR LF lines", "one\r\ntwo\r\n", {"one", "two"}},
      {"last line without an end", "one\r\ntwo", {"one", "two"}},
      {"Unix and old Mac line ends", "a\nb\rc\r\n\r\nd", {"a", "b", "c", "", "d"}},
      {"a 90-character line keeps 76", l90 + "\r\n", {std::string(76, 'q')}},
      {"a TAB at the start is seven blanks, counted in the 76",
       "\t" + l90 + "\r\n",
       {std::string(7, ' ') + std::string(69, 'q')}},
      {"other control bytes are dropped", "a\x01\x1B[0mb\x7F\xFE\r\n", {"a[0mb\x7F\xFE"}},
      {"Ctrl-Z ends the file", "kept\r\nalso\x1Agone\r\nnever\r\n", {"kept", "also"}},
      {"an empty file has no lines", "", {}},
      {"a line longer than 255 bytes is one line",
       std::string(600, 'w') + "\r\nnext",
       {std::string(76, 'w'), "next"}},
  };
  for (const Case& c : cases) EXPECT_EQ(ReadBlueWaveText(c.Text), c.Want) << c.What;
}

TEST(BlueWaveTextTest, TakesTheFirst395Lines) {
  std::string text;
  for (int i = 1; i <= 500; ++i) text += "line " + std::to_string(i) + "\r\n";
  const Lines lines = ReadBlueWaveText(text);
  ASSERT_EQ(lines.size(), 395u);
  EXPECT_EQ(lines.front(), "line 1");
  EXPECT_EQ(lines.back(), "line 395");
}

TEST(BlueWaveTextTest, StopsReadingOnceTheLinesAreTaken) {
  // A huge text file is read only as far as the 395 lines reach.
  size_t served = 0;
  const std::string line = "x\r\n";
  const Lines lines = ReadBlueWaveText([&](uint8_t* buf, size_t size) {
    for (size_t i = 0; i < size; ++i) buf[i] = static_cast<uint8_t>(line[(served + i) % 3]);
    served += size;
    return size;
  });
  EXPECT_EQ(lines.size(), 395u);
  EXPECT_LT(served, 64u * 1024);
}

TEST(BlueWaveTextTest, ReadsNoMoreThanAFullMessageCanUse) {
  // A file that never ends a line (or never ends at all) is read up to the
  // bound and no further; what it gave is its one line.
  for (const uint8_t fill : {uint8_t{'y'}, uint8_t{'\0'}}) {
    size_t served = 0;
    const Lines lines = ReadBlueWaveText([&](uint8_t* buf, size_t size) {
      std::fill(buf, buf + size, fill);
      served += size;
      return size;
    });
    EXPECT_EQ(served, kBlueWaveTextReadCap);
    EXPECT_EQ(lines, (Lines{fill == 'y' ? std::string(76, 'y') : std::string()}));
  }
  // Text within the bound is read whole: 395 lines of 255 bytes.
  std::string full;
  for (int i = 0; i < 395; ++i)
    full += std::string(254, 'f') + static_cast<char>('0' + i % 10) + "\r\n";
  ASSERT_EQ(full.size(), kBlueWaveTextReadCap);
  EXPECT_EQ(ReadBlueWaveText(full).size(), 395u);
}

}  // namespace
}  // namespace owlgate
