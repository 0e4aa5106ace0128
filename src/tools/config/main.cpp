// owlgate-config: shows and writes the door's configuration file CONFIG.OWG.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "config_fields.h"
#include "door/door_config.h"
#include "door/door_config_text.h"

namespace {

using owlgate::DoorConfig;
namespace ct = owlgate::configtool;

// Restates rules that CheckConfig and CompleteDirectories enforce, so a change to the required
// placeholders or the separators has to be made here as well.
constexpr const char* kUsage =
    "Usage:\n"
    "  owlgate-config show [CONFIG]         print every field of CONFIG (default CONFIG.OWG)\n"
    "  owlgate-config defaults              print the fields a new CONFIG.OWG starts with\n"
    "  owlgate-config write TEXT [CONFIG]   set the fields named in TEXT (\"-\": standard\n"
    "                                       input) and write CONFIG; fields TEXT does not\n"
    "                                       name keep their values (or the defaults when\n"
    "                                       CONFIG does not exist yet)\n"
    "  owlgate-config --help | --version\n"
    "\n"
    "TEXT holds lines \"Field = value\" with the field names that show prints\n"
    "(ProtocolNames[2] = Zmodem); a line starting with # is a comment, and a\n"
    "value in double quotes keeps its blanks. A value that does not fit its\n"
    "field (too long, a slot outside 1 to 4), a field given twice, and a\n"
    "command the door cannot fill (a compress command needs %F and %S, an\n"
    "extract command %F and %D, a send command %F; placeholders are upper\n"
    "case) are refused and nothing is written. WorkDir, LocalUploadDir and\n"
    "LocalDownloadDir take a DOS name or a host path, with or without the\n"
    "final \\ or /; the door appends file names to WorkDir and LocalUploadDir,\n"
    "so write adds the separator there when it is missing.\n";

// Binary mode keeps the bytes and their count as they are on disk, which the size test in
// LoadRecord depends on.
bool ReadAll(const std::string& path, std::string& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

// Reads CONFIG; `exists` false when there is no such file.
bool LoadRecord(const std::string& path, DoorConfig& config, std::string& tail, bool& exists) {
  // A missing file is not an error here: the result is true and `config` and `tail` are left
  // alone, so Write continues from its defaults while Show reports the absence.
  std::error_code ec;
  exists = std::filesystem::exists(path, ec);
  if (!exists) return true;
  std::string bytes;
  if (!ReadAll(path, bytes)) {
    std::fprintf(stderr, "owlgate-config: cannot read %s\n", path.c_str());
    return false;
  }
  // Tested before the size, because a text file can be longer than a record and would then be
  // decoded as if it were one.
  if (owlgate::IsDoorConfigText(owlgate::Bytes(reinterpret_cast<const uint8_t*>(bytes.data()),
                                                bytes.size()))) {
    std::fprintf(stderr,
                 "owlgate-config: %s holds \"Field = value\" lines, not a configuration "
                 "record: this is the text form; write it with owlgate-config write (for "
                 "example: mv %s config.txt && owlgate-config write config.txt %s)\n",
                 path.c_str(), path.c_str(), path.c_str());
    return false;
  }
  // Only a file that is too short is refused; a longer one is accepted with the warning below.
  if (bytes.size() < owlgate::kDoorConfigSize) {
    std::fprintf(stderr,
                 "owlgate-config: %s is %zu bytes long, not a configuration record (%zu bytes)\n",
                 path.c_str(), bytes.size(), owlgate::kDoorConfigSize);
    return false;
  }
  config = owlgate::DecodeDoorConfig(
      owlgate::Bytes(reinterpret_cast<const uint8_t*>(bytes.data()), owlgate::kDoorConfigSize));
  // Whatever follows the first record is handed back, so Write can put it behind the new record
  // instead of losing it.
  tail = bytes.substr(owlgate::kDoorConfigSize);
  if (!tail.empty()) {
    std::fprintf(stderr,
                 "owlgate-config: warning: %s is %zu bytes long, one configuration record is "
                 "%zu; the door reads the first record and ignores the rest\n",
                 path.c_str(), bytes.size(), owlgate::kDoorConfigSize);
  }
  return true;
}

// The fields go to standard output and messages to standard error, so redirected output holds
// nothing but text that the write command can read.
int Show(const std::string& path) {
  DoorConfig config;
  std::string tail;
  bool exists = false;
  if (!LoadRecord(path, config, tail, exists)) return 1;
  if (!exists) {
    std::fprintf(stderr,
                 "owlgate-config: %s does not exist (\"owlgate-config defaults\" shows "
                 "what a new one starts with)\n",
                 path.c_str());
    return 1;
  }
  std::cout << ct::FormatConfig(config);
  return 0;
}

// Reads the text, loads the present record, applies and checks the changes in memory, and touches
// the disk last. A failure in an earlier step therefore leaves CONFIG as it was.
int Write(const std::string& text_path, const std::string& path) {
  std::string text;
  if (text_path == "-") {
    std::ostringstream ss;
    ss << std::cin.rdbuf();
    text = ss.str();
  } else if (!ReadAll(text_path, text)) {
    std::fprintf(stderr, "owlgate-config: cannot read %s\n", text_path.c_str());
    return 1;
  }
  // LoadRecord overwrites these defaults when CONFIG exists, so they count only for a new file.
  DoorConfig config = ct::DefaultConfig();
  std::string tail;
  bool exists = false;
  if (!LoadRecord(path, config, tail, exists)) return 1;

  std::vector<std::string> errors;
  std::vector<std::string> notes;
  // The order matters: the separators are added before CheckConfig demands them. A step that fails
  // ends the chain, so the record is not checked while the text has errors. CheckConfig's result
  // is not needed, since its messages land in `errors`, which is tested next.
  if (ct::ApplyConfigText(text, config, errors) && ct::CompleteDirectories(config, notes, errors))
    ct::CheckConfig(config, errors);
  if (!errors.empty()) {
    for (const auto& e : errors) std::fprintf(stderr, "owlgate-config: %s\n", e.c_str());
    std::fprintf(stderr, "owlgate-config: %s not written\n", path.c_str());
    return 1;
  }

  std::vector<uint8_t> record(owlgate::kDoorConfigSize);
  owlgate::EncodeDoorConfig(config, record);
  // Written beside the target and renamed over it, so a door starting at
  // this moment reads the old record or the new one, never half of each.
  const std::string temp = path + ".new";
  {
    // The stream lives in its own block so that it is closed before the rename. The temporary name
    // is CONFIG's path plus ".new", which puts both in one directory, so the rename need not cross
    // file systems.
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(record.data()),
              static_cast<std::streamsize>(record.size()));
    out << tail;
    // Forces buffered bytes out before the state is tested; otherwise a full disk might show only
    // at closing, after the test had passed.
    out.flush();
    if (!out) {
      std::fprintf(stderr, "owlgate-config: cannot write %s\n", temp.c_str());
      std::filesystem::remove(temp);
      return 1;
    }
  }
  // The error code form reports failure without throwing, so the temporary file can be removed and
  // the reason printed.
  std::error_code ec;
  std::filesystem::rename(temp, path, ec);
  if (ec) {
    std::fprintf(stderr, "owlgate-config: cannot replace %s: %s\n", path.c_str(),
                 ec.message().c_str());
    std::filesystem::remove(temp);
    return 1;
  }
  // Printed after the file is in place: an empty command in a named slot is worth telling but does
  // not stop the write. The notes about added separators also wait until here, so they appear only
  // for changes that were really saved.
  for (const auto& w : ct::SlotWarnings(config))
    std::fprintf(stderr, "owlgate-config: warning: %s\n", w.c_str());
  for (const auto& n : notes) std::printf("%s\n", n.c_str());
  std::printf("%s written\n", path.c_str());
  return 0;
}

}  // namespace

// Exit codes: 0 for success, 1 when a file or its content is refused, 2 for a command line that is
// not understood.
int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty()) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  const std::string& cmd = args[0];
  if (cmd == "--help" || cmd == "-h" || cmd == "help") {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (cmd == "--version") {
    std::puts("owlgate-config 1.00");
    return 0;
  }
  // The argument count is part of each test, so a known command with too many words falls through
  // to the usage message instead of having the extra ones ignored.
  if (cmd == "show" && args.size() <= 2) return Show(args.size() == 2 ? args[1] : "CONFIG.OWG");
  if (cmd == "defaults" && args.size() == 1) {
    std::cout << ct::FormatConfig(ct::DefaultConfig());
    return 0;
  }
  // TEXT is required and CONFIG is optional: "write new.txt" alone updates CONFIG.OWG in the
  // current directory.
  if (cmd == "write" && (args.size() == 2 || args.size() == 3))
    return Write(args[1], args.size() == 3 ? args[2] : "CONFIG.OWG");
  std::fprintf(stderr, "owlgate-config: unknown command line\n%s", kUsage);
  return 2;
}
