// owlgate-bbs init: a complete sample BBS the door runs on as it is.
//
// Layout (DIR is the door's directory):
//   CONFIG.SL2    node 1, a local caller with ANSI; the data directory DATA
//   DATA          NODES.SL2, USER.SL2, SUBBOARD.SL2
//   MSGS          <name>.HDR, .MSG and .MBR of six subboards
//   CONFIG.OWG, OWLGATE.SUB, WELCOME, NEWS: the door's own files
//   WORK, UPLOAD, DOWNLOAD: the door's directories (each node works in its
//                 own WORK/NODE<n>/, made by the door)
// With --node-dirs (and --nodes N) each node n gets NODE<n>/CONFIG.SL2 with
// its own caller, sample user n in turn, and DIR holds no CONFIG.SL2: the
// door on node n runs in DIR with SLBBS=DIR/NODE<n>, and so do the tools;
// each NODE<n> also holds the claim file owlgate-node locks, so the
// launcher can use nodes 1 to N as its pool at once (init_node_dirs.cpp).
// With --dos-names every directory the BBS files and CONFIG.OWG name is a
// DOS name on drive C: (C:\DATA\, C:\MSGS\, WorkDir C:\WORK\), as a real
// installation's are; the door then runs with OWLGATE_DRIVE_C set to DIR.
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "bbsdata/dates.h"
#include "bbsdata/members.h"
#include "bbsdata/subboard_list.h"
#include "bbsdata/system_config.h"
#include "bbsdata/user_file.h"
#include "door/door_config.h"
#include "msgbase/message_base.h"
#include "msgbase/message_save.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/file.h"
#include "platform/file_ops.h"
#include "platform/process.h"
#include "sharedfile/file_locks.h"
#include "tools/bbs/bbs_tool.h"
#include "tools/bbs/init_node_dirs.h"
#include "tools/bbs/sample_content.h"

namespace owlgate::bbstool {
namespace {

// The directories as the BBS files and CONFIG.OWG name them.
struct SampleDirs {
  std::string Data = "DATA\\";
  std::string Messages = "MSGS\\";
  std::string Work = "WORK/";
  std::string Upload = "UPLOAD/";
  std::string Download = "DOWNLOAD/";
};

const SampleDirs kDosNamedDirs = {"C:\\DATA\\", "C:\\MSGS\\", "C:\\WORK\\", "C:\\UPLOAD\\",
                                  "C:\\DOWNLOAD\\"};

SampleDirs& Dirs() {
  static SampleDirs dirs;
  return dirs;
}

constexpr uint16_t kConfigVersion = 250;
constexpr uint32_t kSampleSeed = 0x5EED;

struct SampleUser {
  const char* Name;
  uint16_t Level;
  FlagSet Flags;
};

// The caller on node 1 comes first (record 1).
const std::vector<SampleUser> kUsers = {
    {"Robin Hale", 50, (1u << 1) | (1u << 3)},
    {"Sam Ito", 255, 0xFFFFFFFFu},
    {"Alex Moreno", 100, (1u << 1) | (1u << 3) | (1u << 6)},
    {"Lee Park", 30, 1u << 1},
};

struct SampleBoard {
  std::string Name;
  std::string Description;
  uint16_t Level;
  FlagSet AccessFlags;
  FlagSet PostFlags;
  bool Compress;
  uint16_t Zone, Net, Node;
  int Messages;  // in the default mix
  bool CallerJoined;
  int CallerLastread;  // in the default mix
};

// The six sample subboards; --subboards N adds plain ones (AREA07 ...) for
// benchmarks.
std::vector<SampleBoard> kBoards = {
    {"GENERAL", "General chatter", 10, 0, 0, false, 0, 0, 0, 14, true, 8},
    {"TECH", "Tech talk (compressed text)", 10, 0, 0, true, 0, 0, 0, 12, true, 4},
    {"FIDONET", "FidoNet chat echo", 10, 0, 0, false, 1, 234, 5, 9, true, 0},
    {"SYSOP", "Sysops only", 10, 1u << 7, 0, false, 0, 0, 0, 4, false, 0},
    {"ANNOUNCE", "Announcements (read only)", 10, 0, 1u << 6, false, 0, 0, 0, 5, true, 3},
    {"FORSALE", "Buy and sell", 10, 0, 0, true, 0, 0, 0, 7, false, 0},
};

bool Fail(const std::string& what) {
  platform::OperatorMessage("owlgate-bbs init: " + what);
  return false;
}

bool WriteFile(const std::string& name, const std::string& bytes) {
  if (platform::WriteWholeFile(name, bytes) != 0) return Fail("cannot write " + name);
  return true;
}

bool WriteBbsFiles(int nodes) {
  for (const char* d : {"DATA", "MSGS", "WORK", "UPLOAD", "DOWNLOAD"})
    if (!platform::DirectoryExists(d) && platform::MakeDirectory(d) != 0)
      return Fail(std::string("cannot create ") + d);

  SystemConfig cfg;
  cfg.NodeNumber = 1;
  cfg.NodeCount = static_cast<uint16_t>(nodes);
  cfg.Version = kConfigVersion;
  cfg.DataDirectory = Dirs().Data;
  cfg.CallerRecord = 1;
  cfg.ConnectRateIndex = 8;  // 19200
  cfg.CallerAnsi = 1;
  cfg.MinutesLeft = 60;
  cfg.ComPort = 1;
  cfg.TimingMethod = 0;
  if (WriteSystemConfigFile("CONFIG.SL2", cfg) != 0) return Fail("cannot write CONFIG.SL2");

  const std::string data = Dirs().Data;
  // Empty: opening the BBS extends it to one zeroed record per node, as the
  // door does on every start.
  if (!WriteFile(data + "NODES.SL2", "")) return false;

  if (CreateSharedFile(data + "USER.SL2", kUserRecordBufferSize,
                       static_cast<int32_t>(kFileHeaderSize)) != 0)
    return Fail("cannot create USER.SL2");
  {
    SharedFile users(data + "USER.SL2");
    if (!OpenShared(users)) return Fail("cannot open USER.SL2");
    HeaderLock lock(users);
    for (const SampleUser& u : kUsers) {
      UserRecord rec;
      rec.Name = u.Name;
      rec.SecurityLevel = u.Level;
      rec.AccessFlags = u.Flags;
      std::vector<uint8_t> buf(kUserRecordBufferSize, 0);
      EncodeUserRecord(rec, buf);
      WriteRecord(users, AllocateRecord(users), buf);
    }
    lock.Release();
    CloseShared(users);
  }

  if (CreateSubboardFile(data + "SUBBOARD.SL2") != 0) return Fail("cannot create SUBBOARD.SL2");
  SharedFile subs(data + "SUBBOARD.SL2");
  if (!OpenShared(subs)) return Fail("cannot open SUBBOARD.SL2");
  for (const SampleBoard& b : kBoards) {
    SubboardEntry e;
    e.Name = b.Name;
    e.Directory = Dirs().Messages;
    e.Description = b.Description;
    e.AccessLevel = b.Level;
    e.AccessFlags = b.AccessFlags;
    e.postFlags = b.PostFlags;
    AddSubboard(subs, e);

    BaseHeader h;
    h.AccessLevel = b.Level;
    h.AccessFlags = b.AccessFlags;
    h.Description = b.Description;
    h.Compress = b.Compress ? 1 : 0;
    h.NetZone = b.Zone;
    h.NetNet = b.Net;
    h.NetNode = b.Node;
    h.PostFlags = b.PostFlags;
    if (CreateMessageBase(Dirs().Messages, b.Name, h) != 0)
      return Fail(std::string("cannot create the message base of ") + b.Name);
  }
  CloseShared(subs);
  return true;
}

// Dates run back from today: message i of n is (n - 1 - i) * 8 hours old.
void StampMessage(MessageHeader& h, int index, int count) {
  const platform::DosDateTime now = platform::GetClock().Now();
  const int64_t hours_back = static_cast<int64_t>(count - 1 - index) * 8;
  const int64_t now_hours =
      static_cast<int64_t>(JulianDay(now.Year, now.Month, now.Day)) * 24 + now.Hour;
  const int64_t t = now_hours - hours_back;
  const CalendarDate d = JulianToDate(static_cast<int32_t>(t / 24));
  h.Year = static_cast<uint8_t>(d.Year % 100);
  h.Month = static_cast<uint8_t>(d.Month);
  h.Day = static_cast<uint8_t>(d.Day);
  h.Hour = static_cast<uint8_t>(t % 24);
  h.Minute = static_cast<uint8_t>((index * 17 + 3) % 60);
}

// The message that sample message `index` answers (-1: none). Every "Re:"
// message answers the one before it; of each six, the third answers that
// reply (a reply to a reply) and the sixth answers the fourth, which then has
// two replies.
int SampleParent(int index) {
  if (index % 3 == 1) return index - 1;
  if (index % 6 == 2) return index - 1;
  if (index % 6 == 5) return index - 2;
  return -1;
}

bool FillBoards(int messages_each) {
  std::vector<std::string> others;
  for (size_t i = 1; i < kUsers.size(); ++i) others.push_back(kUsers[i].Name);
  const std::string caller = kUsers[0].Name;
  for (size_t bi = 0; bi < kBoards.size(); ++bi) {
    const SampleBoard& b = kBoards[bi];
    MessageBase base;
    if (!OpenMessageBase(base, b.Name, kBasePartAll))
      return Fail(std::string("cannot open the message base of ") + b.Name);
    // Members first, so mail to them enters their personal chains.
    for (size_t ui = 0; ui < kUsers.size(); ++ui) {
      const bool joins = ui == 0 ? b.CallerJoined : (ui % 2 == 1 || bi % 2 == 0);
      if (!joins) continue;
      UserRecord u;
      u.Name = kUsers[ui].Name;
      MemberRecord m;
      JoinSubboard(base.Mbr, u, m);
    }
    const int count = messages_each >= 0 ? messages_each : b.Messages;
    std::vector<int32_t> keys;  // DateKey of each message saved, by index
    for (int i = 0; i < count; ++i) {
      const SampleMessage s = MakeSampleMessage(static_cast<int>(bi), i, caller, others);
      MessageHeader h;
      h.From = s.From;
      h.To = s.To;
      h.Subject = s.Subject;
      StampMessage(h, i, count);
      const int parent = SampleParent(i);
      if (parent >= 0) h.ReplyTo = keys[static_cast<size_t>(parent)];
      LineList lines;
      for (const std::string& l : s.Lines) lines.Append(l);
      if (SaveMessage(base, lines, h) == 0) return Fail(std::string("cannot save into ") + b.Name);
      keys.push_back(h.DateKey);
    }
    if (b.CallerJoined) {
      const int lastread = messages_each >= 0 ? messages_each / 2 : b.CallerLastread;
      MemberRecord m;
      const int32_t r = FindMember(base.Mbr, caller, m);
      if (r != 0) {
        const HeaderLock lock(base.Mbr);
        if (lock.held()) {
          ReadMember(base.Mbr, m, r);
          m.LastRead = lastread;
          WriteMember(base.Mbr, m, r);
        }
      }
    }
  }
  return true;
}

bool WriteDoorFiles() {
  DoorConfig c;
  c.WorkDir = Dirs().Work;
  c.PacketId = "OWLDEMO";
  c.SysopName = kUsers[1].Name;
  c.BbsName = "The Owl's Nest BBS";
  c.LocalUploadDir = Dirs().Upload;
  c.LocalDownloadDir = Dirs().Download;
  c.LogEnabled = true;
  c.ReaderFiles = {"WELCOME", "NEWS", "", "", ""};
  // Archivers get no terminal: the door gives them /dev/null as input and
  // its own standard error as output, so nothing reaches the caller. %S is
  // every plain file of the work directory, reader files without an
  // extension included; the door hands them over as host names.
  c.ArchiverNames = {"ZIP", "7-Zip", "", ""};
  c.ArchiverCompressCommands = {"zip -jq %F %S", "7z a -tzip %F %S", "", ""};
  c.ArchiverExtractCommands = {"unzip -oq %F -d %D", "7z e -y -o%D %F", "", ""};
  // Transfer programs speak on their standard handles (the caller's line).
  // The receive commands never overwrite (no -y): they run in a directory
  // the door made empty for that one receive.
  c.ProtocolNames = {"Zmodem", "Ymodem", "", ""};
  c.ProtocolDownloadCommands = {"sz -b -q %F", "sb -b -q %F", "", ""};
  c.ProtocolUploadCommands = {"rz -b -q", "rb -b -q", "", ""};
  c.NewCallerDefaultA = 1;
  c.NewCallerDefaultB = 1;
  std::string record(kDoorConfigSize, '\0');
  EncodeDoorConfig(c, MutableBytes(reinterpret_cast<uint8_t*>(record.data()), record.size()));
  if (!WriteFile("CONFIG.OWG", record)) return false;

  std::string sub;
  for (const SampleBoard& b : kBoards) sub += std::string(b.Name) + "\r\n";
  if (!WriteFile("OWLGATE.SUB", sub)) return false;
  if (!WriteFile("WELCOME",
                 "Welcome to The Owl's Nest BBS!\r\n"
                 "Offline mail by Owlgate. Be kind, stay on topic.\r\n"))
    return false;
  return WriteFile("NEWS", "Node 2 is online again after the modem swap.\r\n");
}

}  // namespace

int RunInit(const std::vector<std::string>& words) {
  Arguments a;
  std::string error;
  if (!ParseArguments(words, {"nodes", "messages", "subboards"}, a, error) ||
      a.Positional.size() != 1 ||
      a.Flags.size() > (a.Has("dos-names") ? 1u : 0u) + (a.Has("node-dirs") ? 1u : 0u)) {
    platform::OperatorMessage(
        "usage: owlgate-bbs init DIR [--nodes N] [--messages N] [--subboards N] [--dos-names] "
        "[--node-dirs]" +
        (error.empty() ? std::string() : " (" + error + ")"));
    return 2;
  }
  auto number = [&](const char* name, int fallback, int lo, int hi, int& out) {
    const std::string* v = a.Option(name);
    out = fallback;
    if (v == nullptr) return true;
    try {
      size_t used = 0;
      out = std::stoi(*v, &used);
      if (used != v->size()) return false;
    } catch (...) {
      return false;
    }
    return out >= lo && out <= hi;
  };
  int nodes = 1;
  int messages = -1;
  if (!number("nodes", 1, 1, 255, nodes)) {
    platform::OperatorMessage("owlgate-bbs init: --nodes takes a number from 1 to 255");
    return 2;
  }
  if (!number("messages", -1, 0, 1000000, messages)) {
    platform::OperatorMessage("owlgate-bbs init: --messages takes a number from 0 to 1000000");
    return 2;
  }
  int boards = static_cast<int>(kBoards.size());
  if (!number("subboards", boards, boards, 99, boards)) {
    platform::OperatorMessage("owlgate-bbs init: --subboards takes a number from " +
                              std::to_string(kBoards.size()) + " to 99");
    return 2;
  }
  for (int i = static_cast<int>(kBoards.size()) + 1; i <= boards; ++i) {
    // i is at most 99 (checked above): "AREA" and two digits.
    const std::string name = (i < 10 ? "AREA0" : "AREA") + std::to_string(i);
    kBoards.push_back(
        {name, std::string("Benchmark area ") + name, 10, 0, 0, false, 0, 0, 0, 6, true, 3});
  }
  const std::string dir = a.Positional[0];
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec || !std::filesystem::is_directory(dir)) {
    platform::OperatorMessage("owlgate-bbs init: cannot create " + dir);
    return 1;
  }
  std::filesystem::current_path(dir, ec);
  if (ec) {
    platform::OperatorMessage("owlgate-bbs init: cannot enter " + dir);
    return 1;
  }
  const std::string root = std::filesystem::current_path(ec).string();
  if (a.Has("dos-names")) {
    // The tool opens what it writes through these names too, so drive C:
    // must be DIR for it as for the door.
    std::string drive;
    if (!platform::GetEnv("OWLGATE_DRIVE_C", drive)) {
      platform::SetEnv("OWLGATE_DRIVE_C", root);
    } else if (!std::filesystem::equivalent(drive, root, ec)) {
      platform::OperatorMessage(
          "owlgate-bbs init: --dos-names puts the BBS on drive C:, but "
          "OWLGATE_DRIVE_C names " +
          drive + ", not " + dir);
      return 1;
    }
    Dirs() = kDosNamedDirs;
  }
  if (platform::FileExists("CONFIG.SL2") || platform::FileExists("CONFIG.OWG")) {
    platform::OperatorMessage("owlgate-bbs init: " + dir +
                              " already holds a BBS; refusing to overwrite it");
    return 1;
  }
  if (!WriteBbsFiles(nodes)) return 1;
  // From here on the BBS is opened and filled like any node would.
  if (!OpenBbsIn(".", error)) {
    platform::OperatorMessage("owlgate-bbs init: " + error);
    return 1;
  }
  SeedBbsRandom(kSampleSeed);
  if (!FillBoards(messages) || !WriteDoorFiles()) return 1;
  CloseBbsFiles();
  if (a.Has("node-dirs") && !LayOutNodeDirectories(nodes, static_cast<int>(kUsers.size())))
    return 1;
  std::printf("Sample BBS created in %s\n", dir.c_str());
  if (a.Has("node-dirs")) std::fputs(NodePoolHint(root, nodes).c_str(), stdout);
  if (a.Has("dos-names")) std::printf("Run the door there with OWLGATE_DRIVE_C=%s\n", root.c_str());
  return 0;
}

}  // namespace owlgate::bbstool
