// A filled command line kept as the pieces it was made of: the sysop's own
// template text, and the names the door put in for the placeholders.
//
// The door's names are DOS names (C:\WORK\MYBBS.QWK). An outside program on
// this platform knows nothing of them, and a command processor would read
// their backslashes, blanks, quotes and "$" as its own syntax. Keeping them
// apart lets each way of running the command hand them over as host names,
// each exactly one argument (a directory's every file: one argument per
// file), while the sysop's text is passed on as written.
//
// The limits of a DOS command line (255 characters for a filled line, 99
// for the arguments in SWAP mode) apply to the sysop's text: the door's
// names are host paths here, whose length has nothing to do with DOS's
// command buffer, and a name cut short would name another file. They are
// neither counted nor cut; text beyond a limit is dropped with every name
// after it.
#ifndef OWLGATE_EXTERNAL_FILLED_COMMAND_H_
#define OWLGATE_EXTERNAL_FILLED_COMMAND_H_

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace owlgate {

struct CommandPiece {
  enum class Kind {
    kText,       // the sysop's own text (or digits the door put in: %P, %B)
    kName,       // a DOS file or directory name the door supplies
    kEveryFile,  // every plain file of a directory: `text` is "DIR\*.*"
  };
  Kind PieceKind = Kind::kText;
  std::string Text;  // as DOS would see it
};

class FilledCommand {
 public:
  FilledCommand() = default;
  // A command of the sysop's text alone, not cut.
  explicit FilledCommand(std::string_view text);

  // Replaces every occurrence of `placeholder` (exact case) by a piece of
  // `kind` holding `value`, left to right, going on after each inserted
  // value (so a value holding the placeholder itself is inserted once).
  // An occurrence inside a name the door supplied earlier becomes part of
  // that name: a later placeholder in a value is filled in turn, and the
  // name stays one name. The command is held to kCommandLineCap first and
  // after each insertion (Limit).
  void Fill(std::string_view placeholder, CommandPiece::Kind kind, std::string_view value);

  // Keeps `length` characters of the sysop's text and the names among them.
  void Limit(size_t length);
  // Keeps the DOS text before `offset`, which lies in the sysop's text.
  void CutAt(size_t offset);

  std::string DosText() const;
  bool empty() const { return pieces_.empty(); }
  const std::vector<CommandPiece>& pieces() const { return pieces_; }

  // Appends a piece, merging text with text.
  void Append(CommandPiece piece);

 private:
  // Characters of the sysop's text (what the limits count).
  size_t CountedLength() const;

  std::vector<CommandPiece> pieces_;
};

// SplitCommand on the pieces: the program is the DOS text before the first
// blank of the sysop's text (a name the door put there is resolved by the
// program search like any DOS name); the arguments are the pieces after
// that blank, held to kSwapArgumentCap characters (Limit).
struct SplitFilledCommand {
  std::string Program;
  FilledCommand Arguments;
};
SplitFilledCommand SplitCommand(const FilledCommand& command);

}  // namespace owlgate

#endif  // OWLGATE_EXTERNAL_FILLED_COMMAND_H_
