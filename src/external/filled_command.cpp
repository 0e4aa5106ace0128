// Filling templates piece by piece and cutting them as DOS would.
#include "external/filled_command.h"

#include <string>
#include <utility>
#include <vector>

#include "external/command_line.h"

namespace owlgate {

FilledCommand::FilledCommand(std::string_view text) {
  if (!text.empty()) pieces_.push_back({CommandPiece::Kind::kText, std::string(text)});
}

void FilledCommand::Append(CommandPiece piece) {
  if (piece.kind == CommandPiece::Kind::kText) {
    if (piece.text.empty()) return;
    if (!pieces_.empty() && pieces_.back().kind == CommandPiece::Kind::kText) {
      pieces_.back().text += piece.text;
      return;
    }
  }
  pieces_.push_back(std::move(piece));
}

std::string FilledCommand::DosText() const {
  std::string text;
  for (const CommandPiece& piece : pieces_) text += piece.text;
  return text;
}

void FilledCommand::Limit(size_t length) {
  size_t used = 0;  // characters of the sysop's text kept so far
  for (size_t i = 0; i < pieces_.size(); ++i) {
    CommandPiece& piece = pieces_[i];
    if (piece.kind != CommandPiece::Kind::kText) {
      if (used == length) {
        pieces_.resize(i);
        return;
      }
      continue;
    }
    if (used + piece.text.size() > length) {
      piece.text.resize(length - used);
      pieces_.resize(piece.text.empty() ? i : i + 1);
      return;
    }
    used += piece.text.size();
  }
}

void FilledCommand::CutAt(size_t offset) {
  size_t used = 0;
  for (size_t i = 0; i < pieces_.size(); ++i) {
    CommandPiece& piece = pieces_[i];
    if (used + piece.text.size() >= offset) {
      piece.text.resize(offset - used);
      const bool keep = !piece.text.empty() || piece.kind != CommandPiece::Kind::kText;
      pieces_.resize(keep ? i + 1 : i);
      return;
    }
    used += piece.text.size();
  }
}

size_t FilledCommand::CountedLength() const {
  size_t length = 0;
  for (const CommandPiece& piece : pieces_)
    if (piece.kind == CommandPiece::Kind::kText) length += piece.text.size();
  return length;
}

void FilledCommand::Fill(std::string_view placeholder, CommandPiece::Kind kind,
                         std::string_view value) {
  Limit(kCommandLineCap);
  if (placeholder.empty()) return;
  size_t i = 0;
  size_t from = 0;  // where the search goes on within piece i
  while (i < pieces_.size()) {
    CommandPiece& piece = pieces_[i];
    const size_t at = piece.text.find(placeholder, from);
    if (at == std::string::npos) {
      ++i;
      from = 0;
      continue;
    }
    if (piece.kind != CommandPiece::Kind::kText || kind == CommandPiece::Kind::kText) {
      // Text into text, or anything into a name: one piece as before.
      piece.text.replace(at, placeholder.size(), value);
      from = at + value.size();
    } else {
      CommandPiece after{CommandPiece::Kind::kText, piece.text.substr(at + placeholder.size())};
      piece.text.resize(at);
      std::vector<CommandPiece> inserted;
      inserted.push_back({kind, std::string(value)});
      if (!after.text.empty()) inserted.push_back(std::move(after));
      const bool keep_before = !piece.text.empty();
      if (!keep_before) pieces_.erase(pieces_.begin() + static_cast<std::ptrdiff_t>(i));
      const size_t name_at = keep_before ? i + 1 : i;
      pieces_.insert(pieces_.begin() + static_cast<std::ptrdiff_t>(name_at), inserted.begin(),
                     inserted.end());
      i = name_at + 1;
      from = 0;
    }
    if (CountedLength() > kCommandLineCap) {
      Limit(kCommandLineCap);
      if (i >= pieces_.size() || from > pieces_[i].text.size()) break;
    }
  }
}

SplitFilledCommand SplitCommand(const FilledCommand& command) {
  SplitFilledCommand split;
  const std::vector<CommandPiece>& pieces = command.pieces();
  size_t i = 0;
  for (; i < pieces.size(); ++i) {
    const CommandPiece& piece = pieces[i];
    const size_t blank =
        piece.kind == CommandPiece::Kind::kText ? piece.text.find(' ') : std::string::npos;
    if (blank == std::string::npos) {
      split.program += piece.text;
      continue;
    }
    split.program += piece.text.substr(0, blank);
    split.arguments.Append({CommandPiece::Kind::kText, piece.text.substr(blank + 1)});
    break;
  }
  if (i < pieces.size()) {
    for (++i; i < pieces.size(); ++i) split.arguments.Append(pieces[i]);
  }
  split.arguments.Limit(kSwapArgumentCap);
  return split;
}

}  // namespace owlgate
