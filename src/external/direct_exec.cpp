// The direct executor: program search, batch files, redirection, the run.
#include "external/direct_exec.h"

#include <string>
#include <utility>
#include <vector>

#include "common/text.h"
#include "external/host_names.h"
#include "external/program_search.h"
#include "external/shell_text.h"
#include "platform/find.h"
#include "platform/host_files.h"
#include "platform/path_check.h"

namespace owlgate {
namespace {

constexpr const char* kNameDelimiters = ";,=+\"[]|<> \t";

// DOS's NUL device, under any directory and with any extension.
bool IsNulDevice(const std::string& name) {
  size_t slash = name.find_last_of("\\/:");
  std::string base = name.substr(slash == std::string::npos ? 0 : slash + 1);
  size_t dot = base.find('.');
  if (dot != std::string::npos) base.resize(dot);
  if (base.size() != 3) return false;
  return (base[0] | 0x20) == 'n' && (base[1] | 0x20) == 'u' && (base[2] | 0x20) == 'l';
}

struct OpenedRedirections {
  int Fds[3] = {-1, -1, -1};
  ~OpenedRedirections() {
    for (int fd : Fds) platform::CloseDescriptor(fd);
  }
};

// 0 or the DOS error code of the first file that failed.
platform::DosStatus OpenRedirections(const RedirectionNames& names, OpenedRedirections& opened) {
  for (int handle = 0; handle < 3; ++handle) {
    std::string name = names[handle];
    if (name.empty()) continue;
    platform::RedirectMode mode = platform::RedirectMode::kInput;
    if (handle > 0) {
      mode = platform::RedirectMode::kOutputCreate;
      if (name[0] == '>') {
        mode = platform::RedirectMode::kOutputAppend;
        name.erase(0, 1);
      }
    }
    std::string host = IsNulDevice(name) ? std::string("/dev/null") : HostPathOf(name);
    if (host.empty()) return platform::kDosPathNotFound;
    const platform::DosStatus error = platform::OpenRedirectFile(host, mode, opened.Fds[handle]);
    if (!error.ok()) return error;
  }
  return platform::kDosOk;
}

// A POSIX shell takes "-c" for DOS's "/c"; a processor named like a DOS
// one (COMMAND.COM, 4DOS, NDOS, CMD) keeps "/c".
std::string RunSwitchOf(const std::string& processor_host_path) {
  size_t slash = processor_host_path.find_last_of('/');
  const std::string base =
      LowerStr(processor_host_path.substr(slash == std::string::npos ? 0 : slash + 1));
  for (const char* dos : {"command", "4dos", "ndos", "cmd"}) {
    if (base.rfind(dos, 0) == 0) return "/c";
  }
  return "-c";
}

void Append(std::vector<std::string>& to, const std::vector<std::string>& words) {
  to.insert(to.end(), words.begin(), words.end());
}

// One argument as it is built: `supplied` when a name the door supplied
// stands in it, which is never expanded.
struct Word {
  std::string Text;
  bool Supplied = false;
};

// SplitTail over the pieces: the sysop's text as a DOS program's start-up
// code reads it, the door's names as literal characters of the word they
// stand in, every file of a directory as words of their own. 0 or the DOS
// error code of a name with no host counterpart.
platform::DosStatus SplitPieces(const FilledCommand& tail, std::vector<Word>& words) {
  Word word;
  bool in_word = false;
  bool quoted = false;
  bool fresh = false;         // a quote was just opened, nothing since
  bool word_before = false;   // the word had begun before that quote
  bool absorb_close = false;  // a quote closing right after a list adds no word
  std::vector<std::string> names;
  for (const CommandPiece& piece : tail.pieces()) {
    if (piece.PieceKind == CommandPiece::Kind::kText) {
      for (char c : piece.Text) {
        const bool closes_list = absorb_close && c == '"';
        absorb_close = false;
        if (c == '"') {
          quoted = !quoted;
          if (closes_list) continue;
          fresh = quoted;
          if (quoted) word_before = in_word;
          in_word = true;
          continue;
        }
        fresh = false;
        if (IsBlankOrTab(c) && !quoted) {
          if (in_word) words.push_back(word);
          word = Word{};
          in_word = false;
        } else {
          word.Text += c;
          in_word = true;
        }
      }
      continue;
    }
    if (int error = HostNamesOf(piece, names); error != 0) return error;
    if (piece.PieceKind == CommandPiece::Kind::kName) {
      fresh = absorb_close = false;
      word.Text += names.front();
      word.Supplied = true;
      in_word = true;
      continue;
    }
    // A word begun by the quote just opened before the list is no word.
    if (in_word && !(quoted && fresh && !word_before)) words.push_back(word);
    for (const std::string& name : names) words.push_back({name, true});
    word = Word{};
    in_word = false;
    fresh = false;
    absorb_close = quoted;
  }
  if (in_word) words.push_back(word);
  return 0;
}

// A DOS program expands the wildcards of its own arguments (an archiver
// given WORK\*.* packs the directory); a POSIX program expects its caller
// to have done it, as a shell does. So each argument of the sysop's text
// holding "*" or "?" in its last component becomes the names it matches
// under DOS rules (normal files only, "*.*" also matching names without a
// dot), sorted, each with the argument's own directory prefix; an argument
// that matches nothing stays as it is. A supplied name is never expanded.
std::vector<std::string> ExpandWildcards(const std::vector<Word>& words) {
  std::vector<std::string> out;
  for (const Word& arg : words) {
    const std::string& word = arg.Text;
    size_t slash = word.find_last_of("\\/:");
    std::string prefix = slash == std::string::npos ? "" : word.substr(0, slash + 1);
    std::string last = word.substr(prefix.size());
    std::vector<platform::FoundFile> found;
    if (arg.Supplied || last.find_first_of("*?") == std::string::npos ||
        platform::FindFiles(word, 0, found) != 0 || found.empty()) {
      out.push_back(word);
      continue;
    }
    for (const platform::FoundFile& entry : found) out.push_back(prefix + entry.Name);
  }
  return out;
}

}  // namespace

bool ParseRedirection(std::string& arguments, size_t start, RedirectionNames& names) {
  size_t pos = start;
  for (;;) {
    char kind = arguments[pos++];
    int handle = kind == '<' ? 0 : 1;
    bool append = false;
    if (kind == '>') {
      if (pos < arguments.size() && arguments[pos] == '&') {
        handle = 2;
        ++pos;
      }
      if (pos < arguments.size() && arguments[pos] == '>') {
        append = true;
        ++pos;
      }
    }
    while (pos < arguments.size() && IsBlankOrTab(arguments[pos])) ++pos;
    size_t end = arguments.find_first_of(kNameDelimiters, pos);
    if (end == std::string::npos) end = arguments.size();
    if (end == pos) return false;
    if (!names[handle].empty()) return false;
    names[handle] = (append ? ">" : "") + arguments.substr(pos, end - pos);
    pos = end;
    while (pos < arguments.size() && IsBlankOrTab(arguments[pos])) ++pos;
    if (pos >= arguments.size() || (arguments[pos] != '<' && arguments[pos] != '>')) break;
  }
  // Whatever follows the redirection text is not passed on either.
  arguments.resize(start);
  return true;
}

std::vector<std::string> SplitTail(const std::string& tail) {
  std::vector<std::string> words;
  std::string word;
  bool in_word = false;
  bool quoted = false;
  for (char c : tail) {
    if (c == '"') {
      quoted = !quoted;
      in_word = true;
    } else if (IsBlankOrTab(c) && !quoted) {
      if (in_word) words.push_back(word);
      word.clear();
      in_word = false;
    } else {
      word += c;
      in_word = true;
    }
  }
  if (in_word) words.push_back(word);
  return words;
}

SwapResult ExecuteWithSwap(std::string program, std::string arguments, uint16_t media,
                           const platform::ChildStdio& base) {
  return ExecuteWithSwap(std::move(program), FilledCommand(arguments), media, base);
}

SwapResult ExecuteWithSwap(std::string program, const FilledCommand& filled, uint16_t media,
                           const platform::ChildStdio& base) {
  using Failure = SwapResult::Failure;
  RedirectionNames names;
  FindCommandProcessor();
  const CommandProcessor& processor = KnownCommandProcessor();

  const FoundProgram found = FindProgram(program);
  if (!found.Found()) return SwapResult::Failed(Failure::kNotFound, -found.PathError);
  ProgramType kind = found.Type;
  std::string host = kind == ProgramType::kProcessor ? processor.HostPath : HostPathOf(program);
  if (kind == ProgramType::kFile) {
    // A script the host would run but for its missing execute bit goes
    // through the command processor like a batch file.
    platform::HostFileInfo info;
    if (platform::StatHostPath(host, info) && !info.Executable &&
        platform::StartsWithInterpreterLine(host)) {
      kind = ProgramType::kBatch;
    }
  }
  if ((kind == ProgramType::kBatch || kind == ProgramType::kProcessor) && processor.Path.empty()) {
    return SwapResult::Failed(Failure::kNotFound, -kNoCommandProcessor);
  }

  // Redirection is the sysop's syntax: it starts at the first "<" or ">" of
  // the template's own text, and everything from there is its text.
  FilledCommand arguments = filled;
  size_t offset = 0;
  size_t redirect = std::string::npos;
  for (const CommandPiece& piece : arguments.pieces()) {
    size_t at = piece.PieceKind == CommandPiece::Kind::kText ? piece.Text.find_first_of("<>")
                                                             : std::string::npos;
    if (at != std::string::npos) {
      redirect = offset + at;
      break;
    }
    offset += piece.Text.size();
  }
  if (redirect != std::string::npos) {
    std::string tail = arguments.DosText();
    if (!ParseRedirection(tail, redirect, names)) {
      return SwapResult::Failed(Failure::kBadRedirection, 0);
    }
    arguments.CutAt(redirect);
  }
  if (media == 0 || (media & ~kSwapAllMedia) != 0)
    return SwapResult::Failed(Failure::kBadMedium, 0);

  std::vector<std::string> argv;
  std::vector<Word> words;
  if (kind == ProgramType::kBatch) {
    // "/c " + the batch file + its arguments. A batch file without the
    // execute bit is handed to the processor as a script to read.
    platform::HostFileInfo info;
    bool runnable = platform::StatHostPath(host, info) && info.Executable;
    std::string command =
        runnable ? ShellWord(host) : ShellWord(processor.HostPath) + " " + ShellWord(host);
    std::string tail;
    if (int error = ShellCommandText(arguments, tail); error != 0) {
      return SwapResult::Failed(Failure::kStartFailed, error);
    }
    if (!tail.empty()) command += " " + tail;
    argv.push_back(processor.HostPath);
    Append(argv, SplitTail(processor.Parameters));
    argv.push_back(RunSwitchOf(processor.HostPath));
    argv.push_back(command);
  } else {
    FilledCommand tail;
    if (kind == ProgramType::kProcessor)
      tail.Append({CommandPiece::Kind::kText, processor.Parameters});
    for (const CommandPiece& piece : arguments.pieces()) tail.Append(piece);
    if (int error = SplitPieces(tail, words); error != 0) {
      return SwapResult::Failed(Failure::kStartFailed, error);
    }
    argv.push_back(host);
    Append(argv, ExpandWildcards(words));
  }

  OpenedRedirections opened;
  const platform::DosStatus error = OpenRedirections(names, opened);
  if (!error.ok()) return SwapResult::Failed(Failure::kBadRedirection, error);
  platform::ChildStdio stdio = base;
  if (opened.Fds[0] >= 0) stdio.In = opened.Fds[0];
  if (opened.Fds[1] >= 0) stdio.Out = opened.Fds[1];
  if (opened.Fds[2] >= 0) stdio.Err = opened.Fds[2];

  SwapResult result;
  result.Child = platform::RunProgram(argv, stdio);
  if (!result.Child.Started) {
    result.Why = Failure::kStartFailed;
    result.Detail = static_cast<uint8_t>(result.Child.StartError & 0xFF);
  }
  return result;
}

}  // namespace owlgate
