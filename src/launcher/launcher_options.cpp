/*
 * Turns the operator's words into a LauncherOptions in one pass from left to right. Each word is
 * split into option and value, at its first "=" or by taking the next word, then matched against
 * the known options, with small helpers judging numbers, node ranges and names. The first bad word
 * ends the pass with a one-line error and leaves the options partly filled. Checks that need the
 * whole line, one source for the name and a pool, run last and are skipped for help and version.
 */
#include "launcher/launcher_options.h"

#include <charconv>
#include <string_view>

#include "bbsdata/user_file.h"

namespace owlgate::launcher {

const char kLauncherUsage[] =
    "Usage: owlgate-node --nodes A-B (--user NAME | --user-map FILE) [options] [-- WORDS]\n"
    "\n"
    "Runs the Owlgate door for one caller whose connection is standard input\n"
    "and output (an ssh forced command, a systemd socket unit, inetd): takes a\n"
    "free node of the pool, writes the caller into that node's CONFIG.SL2,\n"
    "runs the door, and sets the node back to idle when the call ends.\n"
    "\n"
    "  --nodes A-B       the pool of nodes set aside for callers (or one node N)\n"
    "  --user NAME       the caller's BBS name, as USER.SL2 holds it (letter\n"
    "                    case aside)\n"
    "  --user-map FILE   instead of --user: lines \"account = BBS name\"; the\n"
    "                    account the launcher runs as picks the name\n"
    "  --bbs DIR         the door directory (CONFIG.OWG, OWLGATE.SUB); default:\n"
    "                    the current directory\n"
    "  --node-dir DIR    each node's directory holding its CONFIG.SL2, %N the\n"
    "                    node number; relative to the door directory; default\n"
    "                    NODE%N. The door gets it as SLBBS (at most 60 characters)\n"
    "  --door PROGRAM    the door; default: owlgate beside this program\n"
    "                    (--door, --user-map, --errors: host paths; relative\n"
    "                    ones count from where the launcher starts)\n"
    "  --ansi, --no-ansi the caller's terminal takes ANSI or not; default: from\n"
    "                    TERM (off for dumb or no TERM, as with ssh -T)\n"
    "  --minutes N       minutes the caller has (1 to 65535, default 60)\n"
    "  --charset CS      utf-8 or cp437; default: utf-8 when LC_ALL, LC_CTYPE or\n"
    "                    LANG says UTF-8\n"
    "  --errors FILE     append the operator's messages (the launcher's and the\n"
    "                    door's standard error) to FILE. Without it they go to\n"
    "                    standard error, except under ssh or when standard error\n"
    "                    is the caller's line: then only OWLGATE.LOG gets them\n"
    "  -- WORDS          the door's own command-line words (SWAP, TIME)\n"
    "  --help, --version\n"
    "\n"
    "Exit codes: the door's own; 128+N when the door was ended by signal N;\n"
    "64 bad usage; 67 the BBS name is not in USER.SL2; 69 every node of the\n"
    "pool is busy; 71 the door cannot be started; 78 a BBS or door file is\n"
    "missing or unusable. The caller is told in one line in each case.\n";

namespace {

// from_chars takes no leading blank or "+", and the number counts only when it uses up the whole
// text, so "", "12x" and a value too big for int all fail. `out` is left alone on failure.
bool ParseInt(std::string_view text, int lo, int hi, int& out) {
  int v = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc() || end != text.data() + text.size() || v < lo || v > hi) return false;
  out = v;
  return true;
}

bool ParseRange(std::string_view text, int& first, int& last) {
  const size_t dash = text.find('-');
  if (dash == std::string_view::npos) {
    if (!ParseInt(text, 1, 255, first)) return false;
    last = first;
    return true;
  }
  // "3-7" splits at the first dash into 3 and 7. "-5" fails on its empty lower part, "1-2-3"
  // because "2-3" is not a whole number, and "7-3" on the order, by which time both outputs are
  // already written.
  return ParseInt(text.substr(0, dash), 1, 255, first) &&
         ParseInt(text.substr(dash + 1), 1, 255, last) && first <= last;
}

// A name the door can hold: 1 to 25 printable characters, no leading or
// trailing blank.
bool UsableName(std::string_view name) {
  if (name.empty() || name.size() > kUserNameCapacity) return false;
  if (name.front() == ' ' || name.back() == ' ') return false;
  // Without the cast, where char is signed, bytes from 0x80 up would be negative and be refused as
  // control characters.
  for (char c : name)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return false;
  return true;
}

}  // namespace

// A repeated option overwrites the earlier one, so the last --ansi or --no-ansi counts.
bool ParseLauncherOptions(const std::vector<std::string>& words, LauncherOptions& o,
                          std::string& error) {
  // An option that takes a value must stand here as well as in the chain of comparisons below;
  // left out, its "=" form is refused and its two-word form gets an empty value.
  static constexpr std::string_view kValued[] = {"--user",    "--user-map", "--nodes",
                                                 "--bbs",     "--node-dir", "--door",
                                                 "--minutes", "--charset",  "--errors"};
  for (size_t i = 0; i < words.size(); ++i) {
    std::string word = words[i];
    // What follows goes to the door unexamined. The loop is left rather than the function, so the
    // checks at the end still run.
    if (word == "--") {
      o.DoorWords.assign(words.begin() + static_cast<long>(i) + 1, words.end());
      break;
    }
    std::string value;
    bool has_value = false;
    // Only the first "=" splits: "--door=/a=b" gives the value "/a=b". has_value keeps "--errors="
    // (an empty value) apart from "--errors" (take the next word).
    if (const size_t eq = word.find('='); word.rfind("--", 0) == 0 && eq != std::string::npos) {
      value = word.substr(eq + 1);
      word.resize(eq);
      has_value = true;
    }
    bool valued = false;
    for (std::string_view v : kValued) valued = valued || word == v;
    if (valued && !has_value) {
      if (i + 1 >= words.size()) {
        error = word + " needs a value";
        return false;
      }
      // Moving `i` on keeps the loop from reading the value as an option; the word is taken as it
      // stands, even when it starts with "--".
      value = words[++i];
    } else if (!valued && has_value) {
      error = word + " takes no value";
      return false;
    }
    if (word == "--help" || word == "-h") {
      o.Help = true;
    } else if (word == "--version") {
      o.Version = true;
    } else if (word == "--user") {
      if (!UsableName(value)) {
        error = "--user takes a BBS name of 1 to 25 printable characters";
        return false;
      }
      o.User = value;
    } else if (word == "--user-map") {
      o.UserMap = value;
    } else if (word == "--nodes") {
      // The range starts at 1, which leaves FirstNode 0 free to mean that no pool was given.
      if (!ParseRange(value, o.FirstNode, o.LastNode)) {
        error = "--nodes takes a node N or a range A-B of nodes 1 to 255";
        return false;
      }
    } else if (word == "--bbs") {
      o.BbsDir = value;
    } else if (word == "--node-dir") {
      if (value.find(kNodeNumberPlaceholder) == std::string::npos) {
        error = "--node-dir must hold %N, the node number, so each node has its own directory";
        return false;
      }
      o.NodeDir = value;
    } else if (word == "--door") {
      o.Door = value;
    } else if (word == "--ansi") {
      o.Ansi = true;
    } else if (word == "--no-ansi") {
      o.Ansi = false;
    } else if (word == "--minutes") {
      if (!ParseInt(value, 1, 65535, o.Minutes)) {
        error = "--minutes takes a number from 1 to 65535";
        return false;
      }
    } else if (word == "--charset") {
      if (value != "utf-8" && value != "cp437") {
        error = "--charset takes utf-8 or cp437";
        return false;
      }
      o.Charset = value;
    } else if (word == "--errors") {
      o.Errors = value;
    } else {
      error = "unknown word \"" + word + "\"";
      return false;
    }
  }
  if (o.Help || o.Version) return true;
  // Equal means both empty or both set, so one test refuses neither and both. An empty --user-map=
  // counts as not given.
  if (o.User.empty() == o.UserMap.empty()) {
    error = "give the caller's BBS name with exactly one of --user and --user-map";
    return false;
  }
  if (o.FirstNode == 0) {
    error = "give the pool of nodes with --nodes A-B";
    return false;
  }
  return true;
}

}  // namespace owlgate::launcher
