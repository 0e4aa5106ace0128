// Filling templates piece by piece and cutting them as DOS would.
#include "external/filled_command.h"

#include <string>
#include <utility>
#include <vector>

#include "external/command_template.h"

namespace owlgate {

// Holds a command line as an ordered list of pieces, so that the sysop's text stays
// distinguishable from the names the door puts into it. Fill splits a text piece around each
// inserted name, and SplitCommand then divides the list into program and arguments. Length limits
// count text pieces alone, while CutAt measures offsets over text and names together.
FilledCommand::FilledCommand(std::string_view text) {
  if (!text.empty()) pieces_.push_back({CommandPiece::Kind::kText, std::string(text)});
}

// Adjacent text pieces are merged and empty text is dropped, but a name always stays a piece of
// its own.
void FilledCommand::Append(CommandPiece piece) {
  if (piece.PieceKind == CommandPiece::Kind::kText) {
    if (piece.Text.empty()) return;
    if (!pieces_.empty() && pieces_.back().PieceKind == CommandPiece::Kind::kText) {
      pieces_.back().Text += piece.Text;
      return;
    }
  }
  pieces_.push_back(std::move(piece));
}

std::string FilledCommand::DosText() const {
  std::string text;
  for (const CommandPiece& piece : pieces_) text += piece.Text;
  return text;
}

// With length 5, "abc ", a name and "defg" become "abc ", the name and "d". A name that follows
// once the text has used up the length exactly is dropped.
void FilledCommand::Limit(size_t length) {
  size_t used = 0;  // characters of the sysop's text kept so far
  for (size_t i = 0; i < pieces_.size(); ++i) {
    CommandPiece& piece = pieces_[i];
    if (piece.PieceKind != CommandPiece::Kind::kText) {
      if (used == length) {
        pieces_.resize(i);
        return;
      }
      continue;
    }
    if (used + piece.Text.size() > length) {
      piece.Text.resize(length - used);
      pieces_.resize(piece.Text.empty() ? i : i + 1);
      return;
    }
    used += piece.Text.size();
  }
}

// The offset is a position in DosText(), so names count here. A piece ending exactly at the offset
// is kept whole and everything after it goes.
void FilledCommand::CutAt(size_t offset) {
  size_t used = 0;
  for (size_t i = 0; i < pieces_.size(); ++i) {
    CommandPiece& piece = pieces_[i];
    if (used + piece.Text.size() >= offset) {
      piece.Text.resize(offset - used);
      const bool keep = !piece.Text.empty() || piece.PieceKind != CommandPiece::Kind::kText;
      pieces_.resize(keep ? i + 1 : i);
      return;
    }
    used += piece.Text.size();
  }
}

size_t FilledCommand::CountedLength() const {
  size_t length = 0;
  for (const CommandPiece& piece : pieces_)
    if (piece.PieceKind == CommandPiece::Kind::kText) length += piece.Text.size();
  return length;
}

void FilledCommand::Fill(std::string_view placeholder, CommandPiece::Kind kind,
                         std::string_view value) {
  Limit(kCommandLineCap);
  // An empty placeholder matches everywhere; with an empty value the loop would never advance.
  if (placeholder.empty()) return;
  size_t i = 0;
  size_t from = 0;  // where the search goes on within piece i
  while (i < pieces_.size()) {
    CommandPiece& piece = pieces_[i];
    // Names from earlier fills are searched too, so a later placeholder inside one is replaced
    // there and the piece keeps its kind.
    const size_t at = piece.Text.find(placeholder, from);
    if (at == std::string::npos) {
      ++i;
      from = 0;
      continue;
    }
    if (piece.PieceKind != CommandPiece::Kind::kText || kind == CommandPiece::Kind::kText) {
      // Text into text, or anything into a name: one piece as before.
      piece.Text.replace(at, placeholder.size(), value);
      from = at + value.size();
    } else {
      // Copy the remainder before the resize discards it; the erase and insert below invalidate
      // the piece reference.
      CommandPiece after{CommandPiece::Kind::kText, piece.Text.substr(at + placeholder.size())};
      piece.Text.resize(at);
      std::vector<CommandPiece> inserted;
      inserted.push_back({kind, std::string(value)});
      if (!after.Text.empty()) inserted.push_back(std::move(after));
      const bool keep_before = !piece.Text.empty();
      if (!keep_before) pieces_.erase(pieces_.begin() + static_cast<std::ptrdiff_t>(i));
      const size_t name_at = keep_before ? i + 1 : i;
      pieces_.insert(pieces_.begin() + static_cast<std::ptrdiff_t>(name_at), inserted.begin(),
                     inserted.end());
      // Resume after the new name, so its own text is not searched in this call.
      i = name_at + 1;
      from = 0;
    }
    if (CountedLength() > kCommandLineCap) {
      Limit(kCommandLineCap);
      // The cut may have removed the place where the search would resume.
      if (i >= pieces_.size() || from > pieces_[i].Text.size()) break;
    }
  }
}

SplitFilledCommand SplitCommand(const FilledCommand& command) {
  SplitFilledCommand split;
  const std::vector<CommandPiece>& pieces = command.pieces();
  size_t i = 0;
  for (; i < pieces.size(); ++i) {
    const CommandPiece& piece = pieces[i];
    // A blank inside a name does not end the program.
    const size_t blank =
        piece.PieceKind == CommandPiece::Kind::kText ? piece.Text.find(' ') : std::string::npos;
    if (blank == std::string::npos) {
      split.Program += piece.Text;
      continue;
    }
    split.Program += piece.Text.substr(0, blank);
    split.Arguments.Append({CommandPiece::Kind::kText, piece.Text.substr(blank + 1)});
    break;
  }
  if (i < pieces.size()) {
    for (++i; i < pieces.size(); ++i) split.Arguments.Append(pieces[i]);
  }
  split.Arguments.Limit(kSwapArgumentCap);
  return split;
}

}  // namespace owlgate
