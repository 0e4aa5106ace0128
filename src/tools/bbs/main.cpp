// owlgate-bbs: the BBS data tool (sample BBS, posting, checking, dumping).
#include <cstdio>
#include <string>
#include <vector>

#include "tools/bbs/bbs_tool.h"

namespace {

// One text serves both the help commands and the error paths. The pieces are adjacent literals
// that the compiler joins without a separator, so each line needs its own \n. Limits and defaults
// quoted here are copies: init's node default of 1 and its 6 to 99 subboards, for example, are set
// in RunInit and its board table, and a change there has to be repeated here by hand.
constexpr const char* kUsage =
    "Usage: owlgate-bbs COMMAND ...\n"
    "\n"
    "  init DIR [--nodes N] [--messages N] [--subboards N] [--dos-names] [--node-dirs]\n"
    "      Create a complete sample BBS in DIR (made when missing; a DIR that\n"
    "      already holds CONFIG.SL2 or CONFIG.OWG is refused): the BBS files,\n"
    "      six subboards with their message bases, the door's CONFIG.OWG and\n"
    "      OWLGATE.SUB. --nodes sets the node count (default 1; more than 1\n"
    "      turns on file locking); --messages N gives every subboard exactly N\n"
    "      messages and --subboards N (6 to 99) makes N subboards in all, the\n"
    "      six and plain ones AREA07 ... the caller has joined (for benchmarks).\n"
    "      --dos-names stores every directory as a DOS name on drive C: (run\n"
    "      the door and these tools with OWLGATE_DRIVE_C=DIR).\n"
    "      --node-dirs lays out several nodes: NODE1 ... NODE<N> each hold that\n"
    "      node's CONFIG.SL2 with its own caller, DIR holds none; run the door\n"
    "      (and these tools) in DIR with SLBBS=DIR/NODE<n>; owlgate-node takes\n"
    "      the nodes as its pool as they are.\n"
    "  post DIR SUBBOARD --from NAME [--to NAME] [--subject TEXT]\n"
    "      Save one message, its text read from standard input (lines of at\n"
    "      most 255 characters, at most 400 lines). --to defaults to All, the\n"
    "      subject to none. A save cut off by a full disk or an I/O error is\n"
    "      mended as check --repair would. Exit code 0 saved, 1 not saved, 2\n"
    "      bad usage.\n"
    "  check DIR [SUBBOARD ...] [--repair]\n"
    "      Check every invariant of the message bases (all, or the ones named)\n"
    "      and, when no SUBBOARD is named, of the BBS's tree files; one line\n"
    "      per violation, then the verdict, on standard output; exit code 1\n"
    "      when there is any violation.\n"
    "      --repair then mends, under the BBS's locks, what interrupted updates\n"
    "      left (unfinished messages, orphaned and leaked records, an uncounted\n"
    "      message, a half-done unjoin), checks again and exits with 0 when no\n"
    "      violation remains.\n"
    "  dump DIR SUBBOARD [--json | --raw]\n"
    "      Print every header field and the expanded text of each message, the\n"
    "      stored code page 437 text shown as UTF-8 (--raw: the stored bytes;\n"
    "      --json: the same as one JSON object). Beside each replyTo DateKey\n"
    "      stands the number of the message it names.\n"
    "  list DIR SUBBOARD\n"
    "      One line per message, in thread order: number, date, From, To, the\n"
    "      number of the message it replies to (- none, ? not in the base), its\n"
    "      reply count and the subject, indented two blanks per reply level.\n"
    "  check-share DIR [--partner] [--wait SECONDS] [--updates N]\n"
    "      Whether the file system DIR is on is safe for nodes on several hosts:\n"
    "      run it on one host, then with --partner on another (they meet\n"
    "      through OWLGATE.CHK in DIR; --wait, default 120 s, bounds each wait).\n"
    "      They check that a lock held on one host stops the other, that data\n"
    "      written under the lock on one host is read on the other (N locked\n"
    "      updates from each side, default 100) and that the BBS's node count\n"
    "      switches locking on. One line on each host says whether the mount\n"
    "      is safe; exit code 0 safe, 1 not safe, 2 not checked (no partner\n"
    "      came, or it ran on the same mount of the same host) or bad usage.\n"
    "\n"
    "DIR is the directory the door runs in; CONFIG.SL2 is looked for there and\n"
    "then in the directory SLBBS names, as the door does (the multi-node layout\n"
    "keeps it in NODE<n>: SLBBS=DIR/NODE1 owlgate-bbs check DIR). Relative\n"
    "directories in the BBS files count from DIR. The tool takes the BBS's\n"
    "locks like any node, so it is safe to run while the BBS is up, and waits\n"
    "for a busy lock as long as OWLGATE_LOCK_SECONDS says (default 46 attempts,\n"
    "about 22 seconds), as the door does. post reads its names, subject and\n"
    "text as UTF-8 and stores code page 437.\n"
    "\n"
    "  --help     show this text and exit\n"
    "  --version  show the version and exit\n";

}  // namespace

// Chooses a command by the first word and passes it the words after it; what the command returns
// becomes the exit code. For `owlgate-bbs list DIR GENERAL`, args is {list, DIR, GENERAL} and
// RunList receives {DIR, GENERAL}, the two positional words it insists on. Bad usage found here
// exits with 2, the same code RunInit and RunList return for it.
int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  // Has to come before front() and begin() + 1 below, which are undefined on an empty vector.
  if (args.empty()) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  const std::string command = args.front();
  // Empty when the command stands alone. Nothing is checked here: each command judges its own
  // words, so a bare `list` fails RunList's count and prints that command's usage line instead of
  // the whole text.
  const std::vector<std::string> rest(args.begin() + 1, args.end());
  // Only the first word is compared, so `list --help` goes to RunList, where one word cannot make
  // up the two it needs, and ends with its usage line and code 2. Help that was asked for goes to
  // standard output with code 0, so it can be piped; the same text after a mistake goes to
  // standard error.
  if (command == "--help" || command == "-h" || command == "help") {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (command == "--version") {
    std::fputs("owlgate-bbs 1.00\n", stdout);
    return 0;
  }
  // Names must match exactly, including case: `INIT` falls through to the unknown-command message.
  // A new command needs a line here and an entry in kUsage, as nothing ties the two together.
  if (command == "init") return owlgate::bbstool::RunInit(rest);
  if (command == "post") return owlgate::bbstool::RunPost(rest);
  if (command == "check") return owlgate::bbstool::RunCheck(rest);
  if (command == "dump") return owlgate::bbstool::RunDump(rest);
  if (command == "list") return owlgate::bbstool::RunList(rest);
  if (command == "check-share") return owlgate::bbstool::RunCheckShare(rest);
  // The typed word and the usage text are passed as %s arguments, not as part of the format, so a
  // percent sign in either is printed as it stands.
  std::fprintf(stderr, "owlgate-bbs: unknown command \"%s\"\n\n%s", command.c_str(), kUsage);
  return 2;
}
