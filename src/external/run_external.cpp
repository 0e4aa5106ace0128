// Running filled command lines and reporting their outcome.
#include "external/run_external.h"

#include <string>

#include "common/door_context.h"
#include "common/door_flags.h"
#include "common/text.h"
#include "external/direct_exec.h"
#include "external/host_names.h"
#include "external/shell_text.h"
#include "platform/console.h"
#include "platform/dos_error.h"
#include "platform/dos_path.h"
#include "platform/host_files.h"
#include "platform/line.h"
#include "platform/process.h"

namespace owlgate {
namespace {

struct LastRun {
  uint16_t ExitCode = 0;
};

uint16_t& LastExitCode() { return DoorContext::Current().Get<LastRun>().ExitCode; }

// The standard handles a program gets and where it runs. `null_input`
// receives a descriptor the caller closes after the run (-1 when none was
// opened). False when the place's directory does not resolve.
bool StdioFor(ProgramKind kind, const RunPlace& place, platform::ChildStdio& stdio,
              int& null_input) {
  null_input = -1;
  if (!place.Directory.empty() &&
      platform::ResolveDosPath(place.Directory, stdio.Directory) != platform::kDosOk) {
    return false;
  }
  stdio.FileSizeLimit = place.MaxFileBytes;
  // What a program prints names the caller's files: the operator's screen
  // gets it without control sequences.
  stdio.Err = platform::kFilteredOperatorScreen;
  platform::CallerLine& line = platform::GetCallerLine();
  if (kind == ProgramKind::kTransfer && Flags().RemoteActive && line.is_open()) {
    // POSIX transfer programs speak on their standard handles.
    stdio.In = line.fd();
    stdio.Out = line.write_fd();
    return true;
  }
  // Nothing an archiver prints may reach the caller, and it must not read
  // the local keyboard either.
  null_input = platform::OpenNullInput();
  stdio.In = null_input;
  stdio.Out = platform::kFilteredOperatorScreen;
  return true;
}

// The one line the operator gets when an archiver or transfer program
// could not be started: which program, which command, and why. The
// command's text is the sysop's own template with the door's names in it.
void ReportUnstartable(ProgramKind kind, std::string_view program, std::string_view command,
                       std::string_view why) {
  platform::OperatorMessage(std::string("owlgate: cannot start the ") +
                            (kind == ProgramKind::kArchiver ? "archiver" : "transfer program") +
                            " \"" + std::string(program) + "\" (command \"" + std::string(command) +
                            "\"): " + std::string(why));
}

}  // namespace

namespace internal {
void NoteExitCode(uint16_t code) { LastExitCode() = code; }
}  // namespace internal

int RunThroughComspec(std::string_view command_tail, ProgramKind kind, const RunPlace& place) {
  int null_input = -1;
  platform::ChildStdio stdio;
  if (!StdioFor(kind, place, stdio, null_input)) {
    internal::NoteExitCode(0);
    return platform::kDosPathNotFound;
  }
  platform::ChildResult run = platform::RunCommandProcessor(std::string(command_tail), stdio);
  platform::CloseDescriptor(null_input);
  if (!run.Started) {
    internal::NoteExitCode(0);
    return run.StartError != 0 ? run.StartError : 2;
  }
  internal::NoteExitCode(static_cast<uint16_t>(run.ExitCode & 0xFF));
  return 0;
}

RunResult RunExternal(const FilledCommand& command, ProgramKind kind, const RunPlace& place) {
  if (!Flags().SwapMode) {
    std::string text;
    if (int error = ShellCommandText(command, text); error != 0) {
      internal::NoteExitCode(0);
      return static_cast<RunResult>(error);
    }
    const RunResult result = static_cast<RunResult>(RunThroughComspec(text, kind, place));
    // A POSIX shell answers 127 for a program it cannot find and 126 for
    // one it cannot run; the door reads the exit code only once, so it is
    // noted again for the caller of this function.
    const uint16_t code = ExitCodeOfLastRun();
    internal::NoteExitCode(code);
    if (result == 0 && (code == 127 || code == 126)) {
      ReportUnstartable(kind, FirstWord(text), text,
                        code == 127 ? "not found (the command processor's exit code 127)"
                                    : "not executable (the command processor's exit code 126)");
    } else if (result != 0) {
      ReportUnstartable(
          kind, "", text,
          "the command processor does not start (DOS error " + std::to_string(result) + ")");
    }
    return result;
  }
  // A command that starts with blanks names its program after them: an
  // empty program would start an interactive command processor, which a
  // transfer program's caller would then be talking to.
  FilledCommand trimmed;
  bool leading = true;
  for (const CommandPiece& piece : command.pieces()) {
    if (leading && piece.PieceKind == CommandPiece::Kind::kText) {
      size_t first = piece.Text.find_first_not_of(" \t");
      if (first == std::string::npos) continue;
      trimmed.Append({piece.PieceKind, piece.Text.substr(first)});
    } else {
      trimmed.Append(piece);
    }
    leading = false;
  }
  if (trimmed.empty()) {
    internal::NoteExitCode(0);
    return kExecNotFound;
  }
  SplitFilledCommand split = SplitCommand(trimmed);
  int null_input = -1;
  platform::ChildStdio stdio;
  if (!StdioFor(kind, place, stdio, null_input)) {
    internal::NoteExitCode(0);
    return static_cast<RunResult>(kExecStartFailed + platform::kDosPathNotFound);
  }
  uint16_t result = ExecuteWithSwap(split.Program, split.Arguments, kSwapAllMedia, stdio);
  platform::CloseDescriptor(null_input);
  if (result == kExecNotFound || result == kExecStartFailed) {
    ReportUnstartable(
        kind, split.Program, split.Program,
        result == kExecNotFound ? "not found on the program search path" : "it could not be run");
  }
  return result;
}

RunResult RunExternal(std::string_view command, ProgramKind kind, const RunPlace& place) {
  return RunExternal(FilledCommand(command), kind, place);
}

uint16_t ExitCodeOfLastRun() {
  uint16_t code = LastExitCode();
  LastExitCode() = 0;
  return code;
}

void ReportRunError(int code) {
  platform::OperatorMessage("Dos error #" + std::to_string(static_cast<int16_t>(code)));
}

}  // namespace owlgate
