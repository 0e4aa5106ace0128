// Shared pieces of the fuzz targets, header-only so every target (and the
// replay test in tests/reliability) builds from its own source file.
//
// Every target runs its input inside RunInput: the door's ways out
// (platform::Terminate) are turned into an exception caught there, so a
// "READ Error" stop on damaged data is a normal end of an input, not a crash.
// Targets that need BBS files work in one scratch directory per process
// (the current directory while the targets run), rebuilt from a snapshot
// before every input so no input sees what an earlier one changed. As the
// directory changes, give libFuzzer absolute corpus and artifact paths
// (scripts/fuzz.sh does).
#ifndef OWLGATE_FUZZ_FUZZ_SUPPORT_H_
#define OWLGATE_FUZZ_FUZZ_SUPPORT_H_

#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "bbsdata/members.h"
#include "bbsdata/subboard_list.h"
#include "bbsdata/system_config.h"
#include "bbsdata/user_file.h"
#include "common/door_context.h"
#include "common/door_flags.h"
#include "door/door_config.h"
#include "door/subboard_table.h"
#include "door/user_settings.h"
#include "download/packet_state.h"
#include "msgbase/base_header.h"
#include "msgbase/line_list.h"
#include "msgbase/message_base.h"
#include "msgbase/message_index.h"
#include "msgbase/message_save.h"
#include "msgbase/message_text.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/exit.h"
#include "platform/keyboard.h"
#include "platform/screen.h"
#include "sharedfile/shared_file.h"
#include "sharedfile/shared_file_lock.h"
#include "terminal/ansi.h"

namespace owlgate::fuzz {

// Thrown by the Terminate interceptor; never escapes RunInput.
struct Stopped {
  int Code;
};

// Runs one input. Returns the exit code the door stopped with, or -1 when
// the body returned normally.
template <class Body>
int RunInput(Body&& body) {
  // Installed for this input only: tests in the same process may expect a
  // real exit afterwards.
  struct Interceptor {
    Interceptor() {
      platform::SetTerminateInterceptor([](int code) { throw Stopped{code}; });
    }
    ~Interceptor() { platform::SetTerminateInterceptor({}); }
  } interceptor;
  try {
    body();
  } catch (const Stopped& s) {
    return s.Code;
  }
  return -1;
}

// A failed property of the code under test: reported like a sanitizer
// finding (abort), so libFuzzer keeps the input.
inline void Require(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "fuzz: property violated: %s\n", what);
  std::abort();
}

// The fuzz runs' "now": 2026-12-22 10:30 (a Tuesday). The door's clock is a
// FakeClock from there, so waits advance it instead of sleeping.
inline platform::DosDateTime FuzzNow() {
  platform::DosDateTime t;
  t.Year = 2026;
  t.Month = 12;
  t.Day = 22;
  t.Hour = 10;
  t.Minute = 30;
  return t;
}

inline void WriteFile(const std::string& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The process's scratch directory (an absolute path without a trailing
// slash), created on first use under $OWLGATE_FUZZ_SCRATCH, else on tmpfs
// when there is one (the targets rewrite their files for every input, and
// a disk file system's truncations cost more than the run), else in the
// temporary directory; made the current directory. RemoveHome, which also
// runs at a normal exit, deletes it; a run stopped by a finding leaves it
// for scripts/fuzz.sh to remove with its scratch directory.
inline std::string& HomePath() {
  static std::string path;
  return path;
}

// The process that made the directory: a child forked after it (the replay
// test runs its inputs in children) uses it but leaves it to its maker.
inline pid_t& HomeMaker() {
  static pid_t pid = 0;
  return pid;
}

inline void RemoveHome() {
  if (HomePath().empty() || HomeMaker() != getpid()) return;
  std::error_code ec;
  std::filesystem::remove_all(HomePath(), ec);
}

inline const std::string& Home() {
  static const std::string home = [] {
    std::error_code ec;
    std::filesystem::path base;
    if (const char* scratch = std::getenv("OWLGATE_FUZZ_SCRATCH"); scratch && *scratch)
      base = scratch;
    else if (std::filesystem::is_directory("/dev/shm", ec))
      base = "/dev/shm";
    else
      base = std::filesystem::temp_directory_path();
    std::string tmpl = (base / "owlgate-fuzz-XXXXXX").string();
    if (mkdtemp(tmpl.data()) == nullptr) std::abort();
    std::filesystem::current_path(tmpl);
    HomePath() = tmpl;
    HomeMaker() = getpid();
    std::atexit(RemoveHome);
    return tmpl;
  }();
  return home;
}

// Open files may not grow from one input to the next: the first call takes
// the set, every later one compares with it and names what is new. Only
// files in Home() count: the sanitizers' symbolizer pipes and libFuzzer's
// own files come and go on their own.
inline void CheckDescriptors() {
  // CONFIG.SL2 is opened afresh for every input (SampleBbs::Restore) and
  // closed by an input that stops the door: it is closed here first, so
  // both ends count alike and only a file an input left open shows.
  CloseBbsFiles();
  auto open_now = [] {
    std::map<std::string, std::string> fds;  // number -> what it names
    std::error_code ec;
    for (auto it = std::filesystem::directory_iterator("/proc/self/fd", ec);
         !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
      std::error_code lec;
      const std::string what = std::filesystem::read_symlink(it->path(), lec).string();
      if (!HomePath().empty() && what.rfind(HomePath(), 0) == 0)
        fds[it->path().filename().string()] = what;
    }
    return fds;
  };
  static const std::map<std::string, std::string> baseline = open_now();
  const std::map<std::string, std::string> now = open_now();
  if (now.size() <= baseline.size()) return;
  for (const auto& [fd, what] : now)
    if (!baseline.count(fd))
      std::fprintf(stderr, "fuzz: descriptor %s open: %s\n", fd.c_str(), what.c_str());
  Require(false, "no file stays open after its input");
}

// Makes Home() the current directory (again: a test may have left it).
inline void EnterHome() { std::filesystem::current_path(Home()); }

// A fresh door context as a local run with nobody at the keyboard: no
// console output, a keyboard that has ended (a key wait stops the run
// instead of hanging), a clear local screen, a FakeClock at FuzzNow().
// Whatever an earlier input left in the context (files, tables, handlers)
// is gone.
inline void QuietDoor() {
  static platform::ScriptedKeyboard keyboard;
  DoorContext::Current().Reset();
  keyboard = platform::ScriptedKeyboard();
  keyboard.SetEnded(true);
  platform::SetConsoleMode(platform::ConsoleMode::kNone);
  platform::SetKeyboard(&keyboard);
  (void)platform::SetClock(std::make_unique<platform::FakeClock>(FuzzNow()));
  platform::GetLocalScreen().SetAttribute(0x07);
  platform::GetLocalScreen().Clear();
}

// Splits a multi-file input. The bytes before the first marker are the
// main file; each "\0FILE:" marker starts another file whose name runs to
// the next NUL (or '\n') and whose contents run to the next marker.
inline constexpr std::string_view kFileMarker{"\0FILE:", 6};

struct InputFiles {
  std::string Main;
  std::vector<std::pair<std::string, std::string>> Others;
};

inline InputFiles SplitFiles(std::string_view data) {
  InputFiles out;
  size_t at = data.find(kFileMarker);
  out.Main = std::string(data.substr(0, at));
  while (at != std::string_view::npos) {
    at += kFileMarker.size();
    size_t name_end = data.find_first_of(std::string_view("\0\n", 2), at);
    if (name_end == std::string_view::npos) name_end = data.size();
    std::string name(data.substr(at, name_end - at));
    const size_t body = name_end < data.size() ? name_end + 1 : name_end;
    at = data.find(kFileMarker, body);
    const size_t end = at == std::string_view::npos ? data.size() : at;
    out.Others.emplace_back(std::move(name), std::string(data.substr(body, end - body)));
  }
  return out;
}

// A small BBS in Home(): CONFIG.SL2, SUBBOARD.SL2, bases GENERAL, TECH and
// SYSOP (level 100, beyond the caller) under MSGS/, three messages in each,
// the caller "Ann Reader" (level 10) a member of GENERAL and TECH, every
// subboard in the door's table, work directory WORK/ and PacketId MYBBS.
class SampleBbs {
 public:
  static constexpr const char* kCaller = "Ann Reader";

  static SampleBbs& Get() {
    static SampleBbs* bbs = new SampleBbs;
    return *bbs;
  }

  // Puts every base file back as first built, empties WORK/ and starts the
  // door afresh on the sample: a fresh context with CONFIG.SL2 open and the
  // tables the imports and writers use.
  void Restore() {
    EnterHome();
    for (const auto& [name, bytes] : snapshot_) WriteFile(name, bytes);
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(work_, ec))
      std::filesystem::remove_all(e.path(), ec);
    QuietDoor();
    OpenLayers();
    ResetTables();
  }

  // Rewrites one base file (MSGS/<NAME>.HDR ...) with `bytes`.
  void Replace(const std::string& file, std::string_view bytes) { WriteFile(file, bytes); }
  const std::string& Snapshot(const std::string& file) const { return snapshot_.at(file); }
  std::string WorkPath(const std::string& name) const { return work_ + name; }

 private:
  SampleBbs() {
    Home();
    QuietDoor();
    SystemConfig cfg;
    cfg.Version = 200;
    cfg.NodeCount = 1;
    cfg.NodeNumber = 1;
    if (WriteSystemConfigFile("CONFIG.SL2", cfg) != 0) std::abort();
    OpenLayers();
    if (CreateSubboardFile("SUBBOARD.SL2") != 0) std::abort();
    std::filesystem::create_directory("MSGS");
    std::filesystem::create_directory("WORK");
    work_ = Home() + "/WORK/";
    const struct {
      const char* Name;
      uint16_t Level;
      bool Member;
    } boards[] = {{"GENERAL", 0, true}, {"TECH", 0, true}, {"SYSOP", 100, false}};
    SharedFile list("SUBBOARD.SL2");
    if (!OpenShared(list)) std::abort();
    for (const auto& b : boards) {
      SubboardEntry entry;
      entry.Name = b.Name;
      entry.Directory = "MSGS/";
      entry.Description = std::string(b.Name) + " area";
      entry.AccessLevel = b.Level;
      if (AddSubboard(list, entry) <= 0) std::abort();
      BaseHeader header;
      header.AccessLevel = b.Level;
      header.Description = entry.Description;
      if (CreateMessageBase("MSGS/", b.Name, header) != 0) std::abort();
      names_.push_back(b.Name);
    }
    CloseShared(list);
    ResetTables();
    for (const auto& b : boards) Fill(b.Name, b.Member);
    for (const auto& n : names_)
      for (const char* ext : {".HDR", ".MSG", ".MBR"}) {
        const std::string f = "MSGS/" + n + ext;
        snapshot_[f] = ReadFile(f);
      }
    snapshot_["SUBBOARD.SL2"] = ReadFile("SUBBOARD.SL2");
    // scripts/make_fuzz_seeds.py takes the sample's files as seeds.
    if (const char* out = std::getenv("OWLGATE_FUZZ_SAMPLE_OUT")) {
      for (const auto& [name, bytes] : snapshot_)
        WriteFile(std::string(out) + "/" + std::filesystem::path(name).filename().string(), bytes);
    }
  }

  static void OpenLayers() {
    InitSharedFileLayer();
    InitSystemConfigLayer();
    InitMessageBaseLayer();
    if (!OpenBbsFiles(kBbsPartConfig)) std::abort();
  }

  // The caller, the door's configuration and its table, in a context
  // QuietDoor just made fresh.
  void ResetTables() {
    UserRecord& caller = CallerUser();
    caller.Name = kCaller;
    caller.SecurityLevel = 10;
    Config().WorkDir = work_;
    Config().PacketId = "MYBBS";
    Config().SysopName = "Sam Sysop";
    Config().BbsName = "The Owl's Nest";
    Settings().CallerName = kCaller;
    for (const auto& n : names_) {
      SubboardTableEntry e;
      e.Name = n;
      CallerTable().Entries.push_back(e);
    }
    LoadSubboardList();
  }

  // Three messages (one to the caller, one long and compressed) and the
  // caller's member record with lastread 1.
  static void Fill(const char* name, bool member) {
    MessageBase base;
    if (!OpenMessageBaseAt(base, "MSGS/", name, kBasePartAll)) std::abort();
    const char* to[] = {"All", kCaller, "Sam Sysop"};
    for (int i = 0; i < 3; ++i) {
      MessageHeader h;
      h.From = i == 1 ? "Sam Sysop" : "Bob Writer";
      h.To = to[i];
      h.Subject = "Note " + std::to_string(i + 1);
      h.Year = 26;
      h.Month = 12;
      h.Day = static_cast<uint8_t>(20 + i);
      h.Hour = 9;
      h.Minute = static_cast<uint8_t>(i);
      LineList lines;
      for (int l = 0; l <= i * 12; ++l)
        lines.Append("Line " + std::to_string(l) + " of the message, with some ordinary words.");
      SaveMessage(base, lines, h);
    }
    if (member) {
      UserRecord u;
      u.Name = kCaller;
      MemberRecord m;
      const int32_t r = JoinSubboard(base.Mbr, u, m);
      m.LastRead = 1;
      if (r > 0) WriteMember(base.Mbr, m, r);
    }
  }

  std::string work_;
  std::vector<std::string> names_;
  std::map<std::string, std::string> snapshot_;
};

// Writes a multi-file input: the main file as `index_name` in WORK/, the
// others under their names when they are plain file names. Returns the
// index's path.
inline std::string WriteReplyFiles(SampleBbs& bbs, const std::string& index_name,
                                   const uint8_t* data, size_t size) {
  InputFiles files = SplitFiles(std::string_view(reinterpret_cast<const char*>(data), size));
  const std::string path = bbs.WorkPath(index_name);
  WriteFile(path, files.Main);
  for (const auto& [name, bytes] : files.Others) {
    if (name.empty() || name.size() > 64 || name == "." || name == ".." ||
        name.find_first_of(std::string_view("/\\:\0", 4)) != std::string::npos ||
        name == index_name)
      continue;
    WriteFile(bbs.WorkPath(name), bytes);
  }
  return path;
}

// What an import must leave: every base opens, its count matches the
// messages found by number, every text reads back within the list rules,
// each posted reply (numbers past the three sample messages) is from the
// caller and ends with the tagline, and nothing reached SYSOP.
inline void CheckSampleBases() {
  for (const char* name : {"GENERAL", "TECH", "SYSOP"}) {
    MessageBase base;
    Require(OpenMessageBaseAt(base, "MSGS/", name, kBasePartAll), "a base still opens");
    const BaseHeader header = base.Header;
    Require(header.HighestNumber >= 3 && header.HighestNumber < 100000, "highest number sane");
    if (std::string_view(name) == "SYSOP")
      Require(header.HighestNumber == 3, "no reply posted where the caller has no access");
    int32_t found = 0;
    for (int32_t n = 1; n <= header.HighestNumber; ++n) {
      MessageHeader h;
      if (FindMessageHeader(base, HeaderKey::kNumber, n, h) == 0) continue;
      ++found;
      if (n <= 3) continue;  // the sample's own messages; the import never rewrites them
      LineList list;
      ReadMessageText(base, h.FirstBlock, list, true);
      Require(list.Count() <= kLineListCapacity, "at most 400 lines");
      for (int i = 0; i < list.Count(); ++i) Require(list[i].size() <= 255, "lines <= 255");
      std::string from = h.From;
      for (char& c : from)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
      Require(from == "ANN READER", "a posted reply is from the caller");
      Require(list.Count() > 0 && list[list.Count() - 1].rfind(" \xFE  Owlgate v1.00", 0) == 0,
              "a posted reply ends with the tagline");
    }
    Require(found == header.Count, "base count matches the messages found");
    CloseMessageBase(base);
  }
}

}  // namespace owlgate::fuzz

#endif  // OWLGATE_FUZZ_FUZZ_SUPPORT_H_
