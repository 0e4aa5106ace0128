// Running filled command lines and reporting their outcome.
#include <string>

#include "common/door_flags.h"
#include "external/command_line.h"
#include "external/direct_exec.h"
#include "external/host_names.h"
#include "platform/console.h"
#include "platform/exec_direct.h"
#include "platform/line.h"
#include "platform/process.h"

namespace owlgate {
namespace {

uint16_t& LastExitCode() {
  static uint16_t code = 0;
  return code;
}

constexpr int kDoorStandardError = 2;

// The standard handles a program gets. `null_input` receives a descriptor
// the caller closes after the run (-1 when none was opened).
platform::ChildStdio StdioFor(ProgramKind kind, int& null_input) {
  platform::ChildStdio stdio;
  null_input = -1;
  platform::CallerLine& line = platform::GetCallerLine();
  if (kind == ProgramKind::kTransfer && Flags().RemoteActive && line.is_open()) {
    // POSIX transfer programs speak on their standard handles.
    stdio.in = line.fd();
    stdio.out = line.write_fd();
    return stdio;
  }
  // Nothing an archiver prints may reach the caller, and it must not read
  // the local keyboard either.
  null_input = platform::OpenNullInput();
  stdio.in = null_input;
  stdio.out = kDoorStandardError;
  stdio.err = kDoorStandardError;
  return stdio;
}

}  // namespace

namespace internal {
void NoteExitCode(uint16_t code) { LastExitCode() = code; }
}  // namespace internal

int RunThroughComspec(std::string_view command_tail, ProgramKind kind) {
  int null_input = -1;
  platform::ChildStdio stdio = StdioFor(kind, null_input);
  platform::ChildResult run = platform::RunCommandProcessor(std::string(command_tail), stdio);
  platform::CloseDescriptor(null_input);
  if (!run.started) {
    internal::NoteExitCode(0);
    return run.start_error != 0 ? run.start_error : 2;
  }
  internal::NoteExitCode(static_cast<uint16_t>(run.exit_code & 0xFF));
  return 0;
}

RunResult RunExternal(const FilledCommand& command, ProgramKind kind) {
  if (!Flags().SwapMode) {
    std::string text;
    if (int error = ShellCommandText(command, text); error != 0) {
      internal::NoteExitCode(0);
      return static_cast<RunResult>(error);
    }
    return static_cast<RunResult>(RunThroughComspec(text, kind));
  }
  // A command that starts with blanks names its program after them: an
  // empty program would start an interactive command processor, which a
  // transfer program's caller would then be talking to.
  FilledCommand trimmed;
  bool leading = true;
  for (const CommandPiece& piece : command.pieces()) {
    if (leading && piece.kind == CommandPiece::Kind::kText) {
      size_t first = piece.text.find_first_not_of(" \t");
      if (first == std::string::npos) continue;
      trimmed.Append({piece.kind, piece.text.substr(first)});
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
  platform::ChildStdio stdio = StdioFor(kind, null_input);
  uint16_t result = ExecuteWithSwap(split.program, split.arguments, kSwapAllMedia, stdio);
  platform::CloseDescriptor(null_input);
  return result;
}

RunResult RunExternal(std::string_view command, ProgramKind kind) {
  return RunExternal(FilledCommand(command), kind);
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
