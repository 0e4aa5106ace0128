// The messages of the sample BBS: deterministic text with the mix a real
// base has (short notes, long messages over several text blocks, lines near
// the 255-character limit, box-drawing bytes, replies quoting their
// original, mail to the sample caller).
#ifndef OWLGATE_TOOLS_BBS_SAMPLE_CONTENT_H_
#define OWLGATE_TOOLS_BBS_SAMPLE_CONTENT_H_

#include <string>
#include <vector>

namespace owlgate::bbstool {

struct SampleMessage {
  std::string From;
  std::string To;
  std::string Subject;
  std::vector<std::string> Lines;
};

// Message `index` (0-based) of subboard `board` (0-based, one of the sample
// subboards). `caller` is the sample caller's name, `others` the other
// callers' names (at least one).
SampleMessage MakeSampleMessage(int board, int index, const std::string& caller,
                                const std::vector<std::string>& others);

}  // namespace owlgate::bbstool

#endif  // OWLGATE_TOOLS_BBS_SAMPLE_CONTENT_H_
