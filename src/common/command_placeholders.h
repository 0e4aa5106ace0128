// Which placeholders the door fills in each kind of command template, and a
// check of a template against them (used where a sysop writes templates, so
// a command that cannot work is refused before any caller meets it).
//
//   kind      fills        a working command holds
//   send      %P %B %F     %F (the packet to send)
//   receive   %P %B        -  (it receives into the directory it runs in)
//   compress  %F %S        %F (the packet made) and %S (what goes into it)
//   extract   %F %D        %F (the reply packet) and %D (where it unpacks)
//
// A placeholder is exactly two characters, '%' and an upper-case letter;
// "%f" and the like are left in the command as they stand.
#ifndef OWLGATE_COMMON_COMMAND_PLACEHOLDERS_H_
#define OWLGATE_COMMON_COMMAND_PLACEHOLDERS_H_

#include <string>
#include <string_view>
#include <vector>

namespace owlgate {

enum class CommandKind { kSend, kReceive, kCompress, kExtract };

struct PlaceholderRules {
  std::string_view Filled;    // the letters filled, in filling order ("PBF")
  std::string_view Required;  // the letters a working command holds
  std::string_view What;      // "a send command" (for messages)
};
const PlaceholderRules& RulesFor(CommandKind kind);

// What the placeholder stands for in that kind of command ("the packet
// file", ...); empty when the door does not fill it there.
std::string_view PlaceholderMeaning(CommandKind kind, char letter);

// The problems of `tmpl` as the door will fill it, one message each, in
// order: every required placeholder it lacks ("holds no %F (the packet
// file); a compress command needs %F and %S"; one it holds in lower case
// is left to the next kind of message), then every '%' followed by a
// letter that the door leaves unfilled in this kind of command ("%f: did
// you mean %F?", "%S: a send command fills only %P, %B and %F"), each
// named once. Empty when the template can work.
std::vector<std::string> TemplateProblems(std::string_view tmpl, CommandKind kind);

}  // namespace owlgate

#endif  // OWLGATE_COMMON_COMMAND_PLACEHOLDERS_H_
