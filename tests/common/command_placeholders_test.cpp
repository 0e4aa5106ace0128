// The check of a command template against the placeholders the door fills
// in that kind of command.
#include "common/command_placeholders.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace owlgate {
namespace {

TEST(TemplateProblems, NamesWhatIsMissingAndWhatTheDoorLeavesUnfilled) {
  using Problems = std::vector<std::string>;
  const struct {
    CommandKind Kind;
    std::string Template;
    Problems Expected;
  } cases[] = {
      {CommandKind::kCompress, "zip -jq %F %S", {}},
      {CommandKind::kExtract, "7z e -y -o%D %F", {}},
      {CommandKind::kSend, "sz -b %F", {}},
      {CommandKind::kSend, "dsz port %P speed %B sz %F", {}},
      {CommandKind::kReceive, "rz -b -q", {}},
      // '%' before anything but a letter is no placeholder.
      {CommandKind::kReceive, "rz 100% %1 %%", {}},
      {CommandKind::kCompress,
       "zip -jq %F",
       {"holds no %S (every file of WorkDir); a compress command needs %F and %S"}},
      {CommandKind::kCompress,
       "zip",
       {"holds no %F (the packet file); a compress command needs %F and %S",
        "holds no %S (every file of WorkDir); a compress command needs %F and %S"}},
      {CommandKind::kExtract,
       "unzip -d %D",
       {"holds no %F (the reply packet); an extract command needs %F and %D"}},
      {CommandKind::kSend, "sz -q", {"holds no %F (the packet file); a send command needs %F"}},
      // Lower case: the fix, not the missing one as well; each named once.
      {CommandKind::kCompress,
       "zip -jq %f %s %f",
       {"%f: did you mean %F?", "%s: did you mean %S?"}},
      // A placeholder of another kind of command, and one of none.
      {CommandKind::kSend, "sz %D%F", {"%D: a send command fills only %P, %B and %F"}},
      {CommandKind::kReceive,
       "rz %F %x",
       {"%F: a receive command fills only %P and %B", "%x: a receive command fills only %P and %B"}},
      {CommandKind::kExtract, "unzip %F -d %D %s", {"%s: an extract command fills only %F and %D"}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(TemplateProblems(c.Template, c.Kind), c.Expected) << c.Template;
}

}  // namespace
}  // namespace owlgate
