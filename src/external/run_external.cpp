// Running filled command lines, bounding them while they run and reporting
// their outcome.
#include "external/run_external.h"

#include <cstdlib>
#include <memory>
#include <string>

#include "common/door_context.h"
#include "common/door_flags.h"
#include "common/text.h"
#include "external/command_template.h"
#include "external/direct_exec.h"
#include "external/host_names.h"
#include "external/shell_text.h"
#include "platform/console.h"
#include "platform/dos_error.h"
#include "platform/dos_path.h"
#include "platform/exit.h"
#include "platform/host_files.h"
#include "platform/line.h"
#include "platform/process.h"
#include "terminal/session_limits.h"

namespace owlgate {
namespace {

// A send makes progress when at least this many more bytes reached the
// caller: a transfer program's own retries (a header every few seconds)
// stay below it.
constexpr int64_t kProgressBytes = 1024;
// How often a watched directory is measured (seconds).
constexpr double kDirectoryPollSeconds = 0.1;
// The rate assumed when the connect rate names none (bits per second).
constexpr uint32_t kUnknownRate = 2400;

// The malformed bound last named to the operator: said once for the
// process, not at every run.
struct BoundWarning {
  std::string Value;
};

const char* KindName(ProgramKind kind) {
  return kind == ProgramKind::kArchiver ? "archiver" : "transfer program";
}

bool Remote() { return Flags().RemoteActive && platform::GetCallerLine().is_open(); }

// What the door watches while one program runs.
class RunWatch {
 public:
  RunWatch(ProgramKind kind, const RunPlace& place, std::string watch_host)
      : transfer_(kind == ProgramKind::kTransfer && Remote()),
        relayed_(transfer_),
        idle_(transfer_ ? SessionIdleSeconds() : 0),
        max_bytes_(place.MaxTotalBytes),
        watch_host_(std::move(watch_host)) {}

  bool operator()(const platform::ChildProgress& p) {
    if (platform::HangupSignalled() || p.LineHungUp ||
        (Remote() && !relayed_ && !platform::GetCallerLine().CarrierPresent())) {
      return Stop(RunStop::kCarrierLost);
    }
    if (SessionSecondsLeft() <= 0) return Stop(RunStop::kTimeUp);
    int64_t measure = p.ToLine;
    if (!watch_host_.empty()) {
      if (p.Seconds >= next_poll_) {
        next_poll_ = p.Seconds + kDirectoryPollSeconds;
        int64_t bytes = 0;
        if (platform::DirectoryTreeBytes(watch_host_, bytes)) dir_bytes_ = bytes;
      }
      if (max_bytes_ > 0 && dir_bytes_ > max_bytes_) return Stop(RunStop::kTooLarge);
      measure = dir_bytes_;
    }
    if (transfer_ && idle_ > 0) {
      const int64_t step = watch_host_.empty() ? kProgressBytes : 1;
      if (mark_ < 0 || measure >= mark_ + step) {
        mark_ = measure;
        moved_at_ = p.Seconds;
      } else if (p.Seconds - moved_at_ >= idle_) {
        return Stop(RunStop::kNoProgress);
      }
    }
    return false;
  }

  RunStop stop() const { return stop_; }
  uint32_t idle() const { return idle_; }

 private:
  bool Stop(RunStop why) {
    stop_ = why;
    return true;
  }

  bool transfer_;
  bool relayed_;
  uint32_t idle_;
  int64_t max_bytes_;
  std::string watch_host_;
  double next_poll_ = 0;
  int64_t dir_bytes_ = 0;
  int64_t mark_ = -1;
  double moved_at_ = 0;
  RunStop stop_ = RunStop::kNone;
};

// The standard handles a program gets, where it runs and its bounds.
// `null_input` receives a descriptor the caller closes after the run (-1
// when none was opened). False when a directory of the place does not
// resolve.
bool StdioFor(ProgramKind kind, const RunPlace& place, platform::ChildStdio& stdio, int& null_input,
              std::unique_ptr<RunWatch>& watch) {
  null_input = -1;
  watch.reset();
  if (!place.Directory.empty() &&
      platform::ResolveDosPath(place.Directory, stdio.Directory) != platform::kDosOk) {
    return false;
  }
  std::string watch_host;
  if (!place.WatchDirectory.empty() &&
      platform::ResolveDosPath(place.WatchDirectory, watch_host) != platform::kDosOk) {
    return false;
  }
  if (!place.QuotaDirectory.empty()) {
    if (platform::ResolveDosPath(place.QuotaDirectory, stdio.QuotaDirectory) != platform::kDosOk)
      return false;
    stdio.QuotaBytes = place.MaxTotalBytes;
    stdio.QuotaKeep = place.QuotaKeep;
    // Where the host gives no namespace for the kernel's bound, the door
    // measures the directory itself.
    if (watch_host.empty()) watch_host = stdio.QuotaDirectory;
  }
  stdio.FileSizeLimit = place.MaxFileBytes;
  // What a program prints names the caller's files: the operator's screen
  // gets it without control sequences.
  stdio.Err = platform::kFilteredOperatorScreen;
  watch = std::make_unique<RunWatch>(kind, place, watch_host);
  RunWatch* w = watch.get();
  stdio.Watch = [w](const platform::ChildProgress& p) { return (*w)(p); };
  platform::CallerLine& line = platform::GetCallerLine();
  if (kind == ProgramKind::kTransfer && Flags().RemoteActive && line.is_open()) {
    // POSIX transfer programs speak on their standard handles; the door
    // relays the line to them, so it sees the hang-up and every byte.
    stdio.RelayLineIn = line.fd();
    stdio.RelayLineOut = line.write_fd();
    stdio.FromLineBudget = place.LineBudget;
    stdio.TimeLimitSeconds = TransferSeconds(place.TransferBytes);
    return true;
  }
  stdio.TimeLimitSeconds = kind == ProgramKind::kArchiver ? ArchiverSecondsFromEnvironment()
                                                          : TransferSeconds(place.TransferBytes);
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
std::string UnstartableText(ProgramKind kind, std::string_view program, std::string_view command,
                            std::string_view why) {
  return std::string("owlgate: cannot start the ") + KindName(kind) + " \"" + std::string(program) +
         "\" (command \"" + std::string(command) + "\"): " + std::string(why);
}

std::string SecondsText(double seconds) {
  const long s = static_cast<long>(seconds + 0.5);
  return std::to_string(s) + (s == 1 ? " second" : " seconds");
}

// The operator's line for a program the door stopped, or that ended badly.
std::string StopText(ProgramKind kind, std::string_view program, const RunOutcome& o,
                     double bound_seconds, uint32_t idle_seconds) {
  const std::string who =
      std::string("owlgate: the ") + KindName(kind) + " \"" + std::string(program) + "\"";
  switch (o.Stop) {
    case RunStop::kTimeBound:
      return who + " ran past its bound of " + SecondsText(bound_seconds) + " and was stopped";
    case RunStop::kNoProgress:
      return who + " moved nothing for " + SecondsText(idle_seconds) + " and was stopped";
    case RunStop::kTooLarge:
      return who + " was stopped: it wrote more than the node's area may hold";
    case RunStop::kCarrierLost:
      return who + " was stopped: the caller hung up";
    case RunStop::kTimeUp:
      return who + " was stopped: the caller's time ran out";
    case RunStop::kNone:
      break;
  }
  std::string text;
  if (o.Signal != 0) {
    text = who + " ended by signal " + std::to_string(o.Signal);
  } else if (o.ExitCode != 0) {
    text = who + " ended with exit code " + std::to_string(o.ExitCode);
  } else {
    return "";
  }
  if (!o.LastLine.empty()) text += ": " + o.LastLine;
  return text;
}

RunStop StopOf(const platform::ChildResult& run, const RunWatch* watch) {
  switch (run.Stopped) {
    case platform::ChildStop::kTimeBound:
      return RunStop::kTimeBound;
    case platform::ChildStop::kLineBudget:
      return RunStop::kTooLarge;
    case platform::ChildStop::kWatch:
      return watch != nullptr ? watch->stop() : RunStop::kNone;
    case platform::ChildStop::kNone:
      break;
  }
  return RunStop::kNone;
}

// The outcome of a run the platform made.
RunOutcome OutcomeOf(const platform::ChildResult& run, const RunWatch* watch) {
  RunOutcome o;
  o.Started = run.Started;
  o.Stop = StopOf(run, watch);
  o.ExitCode = run.ExitCode;
  o.Signal = run.Termination != 0 ? run.Signal : 0;
  o.LastLine = run.LastLine;
  o.FromLine = run.Progress.FromLine;
  o.TooLarge = o.Stop == RunStop::kTooLarge || run.QuotaReached;
  if (run.CopyOutError != 0) o.WriteError = platform::DosErrorFromErrno(run.CopyOutError);
  return o;
}

// Tells the operator what went wrong with the run just made, if anything.
void Report(RunOutcome& o, ProgramKind kind, std::string_view program, std::string_view command,
            double bound_seconds, uint32_t idle_seconds) {
  const bool shell = !Flags().SwapMode;
  // A POSIX shell answers 127 for a program it cannot find and 126 for
  // one it cannot run, and says so on its standard error; a program's own
  // 127 (rb refusing a name) is its own exit code.
  if (shell && o.Stop == RunStop::kNone && o.Signal == 0 &&
      ((o.ExitCode == 127 && o.LastLine.find("not found") != std::string::npos) ||
       (o.ExitCode == 126 && (o.LastLine.find("ermission denied") != std::string::npos ||
                              o.LastLine.find("annot execute") != std::string::npos)))) {
    o.Problem = UnstartableText(kind, program, command,
                                o.ExitCode == 127
                                    ? "not found (the command processor's exit code 127)"
                                    : "not executable (the command processor's exit code 126)");
    o.Started = false;
    platform::OperatorMessageToKeep(o.Problem);
    return;
  }
  o.Problem = StopText(kind, program, o, bound_seconds, idle_seconds);
  if (o.Problem.empty()) return;
  // An archiver is judged by the files it leaves, not by its exit code:
  // its caller tells the operator when those are missing.
  if (kind == ProgramKind::kArchiver && o.Stop == RunStop::kNone && o.Signal == 0) return;
  if (o.Stop != RunStop::kNone) {
    platform::OperatorMessageToKeep(o.Problem);
  } else {
    platform::OperatorMessage(o.Problem);
  }
}

uint32_t SecondsFromEnvironment(const char* name, uint32_t fallback) {
  std::string value;
  if (!platform::GetEnv(name, value) || value.empty()) return fallback;
  char* end = nullptr;
  const long n = std::strtol(value.c_str(), &end, 10);
  if (*end != '\0' || n < 1 || n > 86400) {
    // Said once for each malformed value, not at every look.
    std::string& warned = DoorContext::Current().Get<BoundWarning>().Value;
    if (warned != value) {
      warned = value;
      platform::OperatorMessage(std::string("owlgate: ") + name + " must be 1 to 86400; using " +
                                std::to_string(fallback));
    }
    return fallback;
  }
  return static_cast<uint32_t>(n);
}

// The shell's convention for a command processor ended by a signal: its
// exit code is 128 + the signal, so a receive program that died is never
// taken for one that succeeded.
uint16_t ComspecExitCode(const platform::ChildResult& run) {
  if (run.Termination != 0) return static_cast<uint16_t>(128 + (run.Signal & 0x7F));
  return static_cast<uint16_t>(run.ExitCode & 0xFF);
}

}  // namespace

std::string ProblemLogText(const RunOutcome& outcome) {
  std::string text = outcome.Problem;
  if (text.rfind("owlgate: ", 0) == 0) text.erase(0, 9);
  if (!text.empty() && text[0] >= 'a' && text[0] <= 'z') text[0] = static_cast<char>(text[0] - 32);
  if (!text.empty() && text.back() != '.') text += '.';
  return text;
}

uint32_t ArchiverSecondsFromEnvironment() {
  return SecondsFromEnvironment("OWLGATE_ARCHIVER_SECONDS", kDefaultArchiverSeconds);
}

uint32_t TransferSeconds(int64_t bytes) {
  uint32_t rate = CallerBaudRate();
  if (rate == 0) rate = kUnknownRate;
  const double seconds = 2.0 * static_cast<double>(bytes) * 10.0 / rate;
  if (seconds < kTransferFloorSeconds) return kTransferFloorSeconds;
  return seconds > 4e9 ? 4000000000u : static_cast<uint32_t>(seconds);
}

RunResult RunThroughComspec(std::string_view command_tail, ProgramKind kind,
                            const RunPlace& place) {
  RunResult result;
  int null_input = -1;
  platform::ChildStdio stdio;
  std::unique_ptr<RunWatch> watch;
  if (!StdioFor(kind, place, stdio, null_input, watch)) {
    result.StartError = platform::kDosPathNotFound;
    return result;
  }
  platform::ChildResult run = platform::RunCommandProcessor(std::string(command_tail), stdio);
  platform::CloseDescriptor(null_input);
  result.Outcome = OutcomeOf(run, watch.get());
  if (!run.Started) {
    result.StartError = run.StartError.ok() ? platform::kDosFileNotFound : run.StartError;
    return result;
  }
  result.ExitCode = ComspecExitCode(run);
  return result;
}

RunResult RunExternal(const FilledCommand& command, ProgramKind kind, const RunPlace& place) {
  const double bound = kind == ProgramKind::kArchiver ? ArchiverSecondsFromEnvironment()
                                                      : TransferSeconds(place.TransferBytes);
  const uint32_t idle = kind == ProgramKind::kTransfer && Remote() ? SessionIdleSeconds() : 0;
  if (!Flags().SwapMode) {
    std::string text;
    if (int error = ShellCommandText(command, text); error != 0) {
      RunResult unfilled;
      unfilled.StartError = error;
      return unfilled;
    }
    RunResult result = RunThroughComspec(text, kind, place);
    if (result.StartError != 0) {
      RunOutcome& o = result.Outcome;
      o.Started = false;
      o.Problem = UnstartableText(
          kind, "", text,
          "the command processor does not start (DOS error " + std::to_string(result.Code()) + ")");
      platform::OperatorMessageToKeep(o.Problem);
    } else {
      Report(result.Outcome, kind, FirstWord(text), text, bound, idle);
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
  RunResult result;
  if (trimmed.empty()) {
    result.Direct = SwapResult::Failed(SwapResult::Failure::kNotFound, 0);
    return result;
  }
  SplitFilledCommand split = SplitCommand(trimmed);
  int null_input = -1;
  platform::ChildStdio stdio;
  std::unique_ptr<RunWatch> watch;
  if (!StdioFor(kind, place, stdio, null_input, watch)) {
    result.Direct =
        SwapResult::Failed(SwapResult::Failure::kStartFailed, platform::kDosPathNotFound);
    return result;
  }
  result.Direct = ExecuteWithSwap(split.Program, split.Arguments, kSwapAllMedia, stdio);
  platform::CloseDescriptor(null_input);
  result.Outcome = OutcomeOf(result.Direct.Child, watch.get());
  if (result.Direct.Child.Started) {
    result.ExitCode = static_cast<uint16_t>(result.Direct.Child.ExitCode & 0xFF);
  }
  RunOutcome& o = result.Outcome;
  // A program not found, or one the host would not start without saying
  // why: the operator's line. Every other failure the caller reports by
  // its number.
  const SwapResult& direct = result.Direct;
  const bool not_found = direct.Why == SwapResult::Failure::kNotFound && direct.Detail == 0;
  if (not_found || (direct.Why == SwapResult::Failure::kStartFailed && direct.Detail == 0)) {
    o.Started = false;
    o.Problem =
        UnstartableText(kind, split.Program, split.Program,
                        not_found ? "not found on the program search path" : "it could not be run");
    platform::OperatorMessageToKeep(o.Problem);
  } else if (o.Started) {
    Report(o, kind, split.Program, split.Program, bound, idle);
  }
  return result;
}

RunResult RunExternal(std::string_view command, ProgramKind kind, const RunPlace& place) {
  return RunExternal(FilledCommand(command), kind, place);
}

void ReportRunError(int code) {
  platform::OperatorMessage("Dos error #" + std::to_string(static_cast<int16_t>(code)));
}

}  // namespace owlgate
