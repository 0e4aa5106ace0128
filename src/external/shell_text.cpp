// Writing a filled command for a POSIX shell with the door's names protected.
#include "external/shell_text.h"

#include <string>
#include <vector>

#include "external/host_names.h"

namespace owlgate {
namespace {

enum class Quote { kNone, kSingle, kDouble };

// Inside '...' every character is literal but the quote itself, which is
// closed, given escaped and opened again.
std::string InSingleQuotes(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\'') {
      out += "'\\''";
    } else {
      out += c;
    }
  }
  return out;
}

// Inside "..." a backslash keeps $ ` " and \ literal; everything else is.
std::string InDoubleQuotes(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '$' || c == '`' || c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out;
}

// Follows the shell's quoting through the sysop's text, so that a name can
// be written in the form the shell reads literally at that point.
class ShellWriter {
 public:
  void Text(const std::string& text) {
    for (char c : text) {
      if (reopen_ != 0) {
        const char quote = reopen_;
        reopen_ = 0;
        // The quote written right after the placeholder closes nothing now.
        if (c == quote) {
          quote_ = Quote::kNone;
          continue;
        }
        out_ += quote;
        quote_start_ = out_.size() - 1;
      }
      out_ += c;
      if (escaped_) {
        escaped_ = false;
        continue;
      }
      switch (quote_) {
        case Quote::kNone:
          if (c == '\\') escaped_ = true;
          if (c == '\'') Open(Quote::kSingle);
          if (c == '"') Open(Quote::kDouble);
          break;
        case Quote::kSingle:
          if (c == '\'') quote_ = Quote::kNone;
          break;
        case Quote::kDouble:
          if (c == '\\') escaped_ = true;
          if (c == '"') quote_ = Quote::kNone;
          break;
      }
    }
  }

  void Name(const std::string& name) {
    BeforeName();
    switch (quote_) {
      case Quote::kNone:
        out_ += ShellWord(name);
        break;
      case Quote::kSingle:
        out_ += InSingleQuotes(name);
        break;
      case Quote::kDouble:
        out_ += InDoubleQuotes(name);
        break;
    }
  }

  void Words(const std::vector<std::string>& names) {
    BeforeName();
    const char quote = QuoteChar();
    if (quote != 0) {
      // Close the quote the sysop opened, or take it back when nothing
      // stands in it yet, so that no empty word is left behind.
      if (out_.size() == quote_start_ + 1) {
        out_.pop_back();
      } else {
        out_ += quote;
      }
    }
    out_ += ' ';
    for (const std::string& name : names) out_ += ShellWord(name) + ' ';
    if (quote != 0) reopen_ = quote;
  }

  std::string Finish() {
    if (reopen_ != 0) out_ += reopen_;
    reopen_ = 0;
    return out_;
  }

 private:
  void Open(Quote quote) {
    quote_ = quote;
    quote_start_ = out_.size() - 1;
  }

  char QuoteChar() const {
    if (quote_ == Quote::kSingle) return '\'';
    if (quote_ == Quote::kDouble) return '"';
    return 0;
  }

  void BeforeName() {
    if (reopen_ != 0) {
      out_ += reopen_;
      quote_start_ = out_.size() - 1;
      reopen_ = 0;
    }
    if (escaped_) {
      out_.pop_back();
      escaped_ = false;
    }
  }

  std::string out_;
  Quote quote_ = Quote::kNone;
  size_t quote_start_ = 0;  // where the open quote stands in out_
  bool escaped_ = false;    // the last character written is an escaping "\"
  char reopen_ = 0;         // a quote to open again before what follows
};

}  // namespace

std::string ShellWord(const std::string& text) { return "'" + InSingleQuotes(text) + "'"; }

platform::DosStatus ShellCommandText(const FilledCommand& command, std::string& text) {
  ShellWriter writer;
  std::vector<std::string> names;
  for (const CommandPiece& piece : command.pieces()) {
    if (piece.PieceKind == CommandPiece::Kind::kText) {
      writer.Text(piece.Text);
      continue;
    }
    if (int error = HostNamesOf(piece, names); error != 0) return error;
    if (piece.PieceKind == CommandPiece::Kind::kName) {
      writer.Name(names.front());
    } else {
      writer.Words(names);
    }
  }
  text = writer.Finish();
  return 0;
}

}  // namespace owlgate
