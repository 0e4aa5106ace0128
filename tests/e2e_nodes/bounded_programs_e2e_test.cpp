// A hostile caller against the outside programs, with the caller's real sz
// and real unzip: a packet that prompts for a password, expansion bombs,
// floods of files, a full disk, and callers who stall a transfer. The node
// must never wait on the operator's terminal, hold the node past its
// bounds, or fill the node's area past 64 MB plus one write.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "door/user_settings.h"
#include "support/door_runner.h"
#include "support/e2e_packets.h"
#include "support/test_util.h"

namespace owlgate::testing {
namespace {

namespace fs = std::filesystem;
using SteadyClock = std::chrono::steady_clock;

constexpr const char* kNow = "OWLGATE_NOW=2026-12-21T10:00:00";
constexpr const char* kCaller = "Robin Hale";
constexpr int64_t kMiB = 1024 * 1024;
// The node's area may hold the bound plus one write; what the door itself
// keeps there (the received packet, directories) is far below this margin.
constexpr int64_t kAreaBound = 64 * kMiB;
constexpr int64_t kAreaMargin = kMiB;

double SecondsSince(SteadyClock::time_point start) {
  return std::chrono::duration<double>(SteadyClock::now() - start).count();
}

// A tmpfs of `bytes` mounted for the test (root only), unmounted after.
class SmallTmpfs {
 public:
  explicit SmallTmpfs(int64_t bytes) {
    if (geteuid() != 0) return;
    char tmpl[] = "/tmp/owlgate-tmpfs-XXXXXX";
    if (mkdtemp(tmpl) == nullptr) return;
    path_ = tmpl;
    const std::string options = "size=" + std::to_string(bytes) + ",mode=0755";
    if (mount("owlgate-test", path_.c_str(), "tmpfs", 0, options.c_str()) != 0) {
      rmdir(path_.c_str());
      path_.clear();
    }
  }
  ~SmallTmpfs() {
    if (path_.empty()) return;
    umount2(path_.c_str(), MNT_DETACH);
    rmdir(path_.c_str());
  }
  bool mounted() const { return !path_.empty(); }
  const std::string& path() const { return path_; }
  int64_t Used() const {
    struct statvfs fs;
    if (statvfs(path_.c_str(), &fs) != 0) return -1;
    return static_cast<int64_t>(fs.f_blocks - fs.f_bfree) * static_cast<int64_t>(fs.f_frsize);
  }
  int64_t Free() const {
    struct statvfs fs;
    if (statvfs(path_.c_str(), &fs) != 0) return -1;
    return static_cast<int64_t>(fs.f_bavail) * static_cast<int64_t>(fs.f_frsize);
  }

 private:
  std::string path_;
};

// The highest use of a file system while it runs, sampled every
// millisecond.
class PeakUse {
 public:
  explicit PeakUse(const SmallTmpfs& fs) : fs_(fs), peak_(fs.Used()) {
    sampler_ = std::thread([this] {
      while (!stop_) {
        const int64_t used = fs_.Used();
        if (used > peak_) peak_ = used;
        usleep(1000);
      }
    });
  }
  ~PeakUse() { Stop(); }
  int64_t Stop() {
    stop_ = true;
    if (sampler_.joinable()) sampler_.join();
    return peak_;
  }

 private:
  const SmallTmpfs& fs_;
  std::atomic<int64_t> peak_;
  std::atomic<bool> stop_{false};
  std::thread sampler_;
};

uint32_t Crc32(const std::string& bytes) {
  static uint32_t table[256];
  static bool made = false;
  if (!made) {
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      table[i] = c;
    }
    made = true;
  }
  uint32_t crc = 0xFFFFFFFFu;
  for (unsigned char b : bytes) crc = table[(crc ^ b) & 0xFF] ^ (crc >> 8);
  return crc ^ 0xFFFFFFFFu;
}

void Put16(std::string& out, uint32_t v) {
  out.push_back(static_cast<char>(v & 0xFF));
  out.push_back(static_cast<char>((v >> 8) & 0xFF));
}
void Put32(std::string& out, uint32_t v) {
  Put16(out, v & 0xFFFF);
  Put16(out, v >> 16);
}

// A zip of `entries` members, each `member_bytes` zeros compressed with
// bzip2 (method 12) by the real bzip2: a few kilobytes that unpack to
// entries * member_bytes.
std::string BzipBomb(const std::string& work_dir, int entries, int64_t member_bytes) {
  const std::string zeros(static_cast<size_t>(member_bytes), '\0');
  EXPECT_TRUE(WriteFileBytes(work_dir + "/zeros", zeros));
  ChildOptions c;
  c.Argv = {"/bin/sh", "-c", "bzip2 -9 -c zeros > zeros.bz2"};
  c.Cwd = work_dir;
  EXPECT_EQ(RunChild(c).ExitCode, 0);
  const std::string packed = ReadFileBytes(work_dir + "/zeros.bz2");
  fs::remove(work_dir + "/zeros");
  const uint32_t crc = Crc32(zeros);
  std::string zip, central;
  for (int i = 0; i < entries; ++i) {
    const std::string name = "BOMB" + std::to_string(100 + i) + ".DAT";
    const uint32_t offset = static_cast<uint32_t>(zip.size());
    for (std::string* h : {&zip, &central}) {
      const bool local = h == &zip;
      Put32(*h, local ? 0x04034b50u : 0x02014b50u);
      if (!local) Put16(*h, 0x031E);  // made by: Unix
      Put16(*h, 46);                  // needed: bzip2
      Put16(*h, 0);                   // flags
      Put16(*h, 12);                  // bzip2
      Put16(*h, 0x5000);              // 10:00
      Put16(*h, 0x5D95);              // 2026-12-21
      Put32(*h, crc);
      Put32(*h, static_cast<uint32_t>(packed.size()));
      Put32(*h, static_cast<uint32_t>(member_bytes));
      Put16(*h, static_cast<uint32_t>(name.size()));
      Put16(*h, 0);  // extra
      if (!local) {
        Put16(*h, 0);  // comment
        Put16(*h, 0);  // disk
        Put16(*h, 0);  // internal attributes
        Put32(*h, 0100644u << 16);
        Put32(*h, offset);
      }
      *h += name;
    }
    zip += packed;
  }
  const uint32_t central_at = static_cast<uint32_t>(zip.size());
  zip += central;
  Put32(zip, 0x06054b50u);
  Put16(zip, 0);
  Put16(zip, 0);
  Put16(zip, static_cast<uint32_t>(entries));
  Put16(zip, static_cast<uint32_t>(entries));
  Put32(zip, static_cast<uint32_t>(central.size()));
  Put32(zip, central_at);
  Put16(zip, 0);
  return zip;
}

// The caller's sz on a socket of its own, so that the test stands between
// it and the door: it can count, throttle or freeze what sz sends.
struct SzProcess {
  pid_t Pid = -1;
  int Fd = -1;  // the test's end of sz's line

  ~SzProcess() { Stop(); }
  void Start(const std::string& dir, const std::string& args) {
    int sv[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv), 0);
    Pid = fork();
    ASSERT_GE(Pid, 0);
    if (Pid == 0) {
      dup2(sv[1], 0);
      dup2(sv[1], 1);
      int null = open("/dev/null", O_WRONLY);
      dup2(null, 2);
      if (chdir(dir.c_str()) != 0) _exit(126);
      const std::string command = "exec sz -b -q " + args;
      execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    close(sv[1]);
    Fd = sv[0];
  }
  void Stop() {
    if (Pid > 0) {
      kill(Pid, SIGKILL);
      kill(Pid, SIGCONT);
      waitpid(Pid, nullptr, 0);
      Pid = -1;
    }
    if (Fd >= 0) close(Fd);
    Fd = -1;
  }
};

// Copies between sz and the door's line until `limit` bytes of sz's went
// to the door (then sz is frozen with SIGSTOP and nothing more passes) or
// either side ends.
int64_t RelayThenFreeze(SzProcess& sz, int line, int64_t limit) {
  int64_t sent = 0;
  char buf[8192];
  for (;;) {
    pollfd p[2] = {{sz.Fd, POLLIN, 0}, {line, POLLIN, 0}};
    if (poll(p, 2, 5000) <= 0) return sent;
    if (p[0].revents & (POLLIN | POLLHUP)) {
      const size_t want =
          static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(sizeof buf), limit - sent));
      const ssize_t n = read(sz.Fd, buf, want);
      if (n <= 0) return sent;
      if (!SendAll(line, std::string(buf, static_cast<size_t>(n)))) return sent;
      sent += n;
      if (sent >= limit) {
        kill(sz.Pid, SIGSTOP);
        return sent;
      }
    }
    if (p[1].revents & (POLLIN | POLLHUP)) {
      const ssize_t n = read(line, buf, sizeof buf);
      if (n <= 0) return sent;
      if (!SendAll(sz.Fd, std::string(buf, static_cast<size_t>(n)))) return sent;
    }
  }
}

class BoundedProgramsE2eTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_NO_FATAL_FAILURE(MakeBbs(bbs_.path())); }

  void MakeBbs(const std::string& dir) {
    bbs_dir_ = dir;
    ASSERT_TRUE(MakeSampleBbs(dir));
    UserSettings s;
    s.CallerName = kCaller;
    s.PacketType = kPacketQwk;
    ASSERT_TRUE(WriteSampleCallerSettings(dir, s));
    ASSERT_TRUE(MakeSampleCallerRemote(dir));
  }

  std::string File(const std::string& rel) const { return bbs_dir_ + "/" + rel; }

  int MessageCount(const std::string& subboard) {
    const std::string dump = DumpSampleSubboard(bbs_dir_, subboard);
    const size_t at = dump.find("  count: ");
    return at == std::string::npos ? -1 : std::stoi(dump.substr(at + 9));
  }

  // Entries left below the node's area (the receive directory itself does
  // not count).
  std::vector<std::string> LeftInArea() {
    std::vector<std::string> left;
    const std::string area = File("WORK/NODE1");
    if (!fs::exists(area)) return left;
    for (const auto& e : fs::recursive_directory_iterator(area)) {
      const std::string rel = fs::relative(e.path(), area);
      if (rel != "RECEIVE") left.push_back(rel);
    }
    return left;
  }

  // A remote call: U, the caller's sz sending `sz_args` from `from_dir`,
  // a key after whatever the door answers, then Q. `seen` gets what the
  // caller read after the transfer.
  DoorRunResult Upload(const std::string& from_dir, const std::string& sz_args, std::string& seen,
                       std::vector<std::string> env = {}) {
    DoorRunOptions o;
    o.BbsDir = bbs_dir_;
    env.push_back(kNow);
    o.Env = env;
    o.Remote = true;
    o.LineKeys = "U";
    o.TimeLimitSeconds = 60;
    o.Caller = [&](int fd) {
      ReadUntil(fd, "abort...");
      ChildOptions c;
      c.Argv = {"/bin/sh", "-c", "exec sz -b -q " + sz_args + " >&0 2>/dev/null"};
      c.Cwd = from_dir;
      c.StdinFd = fd;
      // A receive the door stops may leave sz waiting for an answer.
      c.TimeLimitSeconds = 6;
      RunChild(c);
      seen = ReadUntil(fd, "Press any key", 20000);
      FinishAtMenu(fd);
    };
    return RunDoor(o);
  }

  // Keys until the main menu is back, then Q.
  static void FinishAtMenu(int fd) {
    std::string menu;
    for (int i = 0; i < 20 && menu.find("Command:") == std::string::npos; ++i) {
      SendAll(fd, " ");
      menu += ReadUntil(fd, "Command:", 500);
    }
    SendAll(fd, "Q");
  }

  TempDir bbs_;
  std::string bbs_dir_;
};

// unzip asks for an encrypted member's password on /dev/tty. With the door
// on a pseudo terminal as its controlling terminal (the operator's
// console), no prompt appears there: the caller is told, the door goes on,
// and after a hang-up it ends within seconds.
TEST_F(BoundedProgramsE2eTest, AnEncryptedPacketPromptsNobodyAndAHangUpEndsTheDoor) {
  TempDir stage;
  ASSERT_TRUE(WriteFileBytes(stage.File("OWLDEMO.MSG"),
                             QwkReplyMessages("OWLDEMO", 1, "ROBIN HALE", "Locked", "secret")));
  ChildOptions zip;
  zip.Argv = {"/usr/bin/zip", "-q", "-P", "secret", "OWLDEMO.REP", "OWLDEMO.MSG"};
  zip.Cwd = stage.path();
  ASSERT_EQ(RunChild(zip).ExitCode, 0);

  const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(master, 0);
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  const std::string slave = ptsname(master);
  SocketPair line;
  const int door_end = line.door();
  const pid_t door = fork();
  ASSERT_GE(door, 0);
  if (door == 0) {
    setsid();
    const int tty = open(slave.c_str(), O_RDWR);  // the controlling terminal
    ioctl(tty, TIOCSCTTY, 0);
    dup2(tty, 0);
    dup2(tty, 1);
    dup2(tty, 2);
    fcntl(door_end, F_SETFD, 0);
    if (chdir(bbs_dir_.c_str()) != 0) _exit(126);
    setenv("OWLGATE_LINE", ("fd:" + std::to_string(door_end)).c_str(), 1);
    setenv("OWLGATE_NOW", "2026-12-21T10:00:00", 1);
    unsetenv("OWLGATE_CONSOLE");
    unsetenv("SLBBS");
    execl(OWLGATE_BIN, OWLGATE_BIN, static_cast<char*>(nullptr));
    _exit(127);
  }
  std::string console;
  std::atomic<bool> console_done{false};
  std::thread reader([&] {
    char buf[4096];
    for (;;) {
      pollfd p{master, POLLIN, 0};
      if (poll(&p, 1, 100) < 0) break;
      if (p.revents & POLLIN) {
        const ssize_t n = read(master, buf, sizeof buf);
        if (n <= 0) break;
        console.append(buf, static_cast<size_t>(n));
      } else if (p.revents & (POLLHUP | POLLERR)) {
        break;
      }
      if (console_done) break;
    }
  });

  const int peer = line.peer();
  SendAll(peer, "U");
  ReadUntil(peer, "abort...", 10000);
  ChildOptions sz;
  sz.Argv = {"/bin/sh", "-c", "exec sz -b -q OWLDEMO.REP >&0 2>/dev/null"};
  sz.Cwd = stage.path();
  sz.StdinFd = peer;
  sz.TimeLimitSeconds = 20;
  RunChild(sz);
  const std::string told = ReadUntil(peer, "Press any key", 20000);
  EXPECT_NE(told.find("No Replies found... Press any key."), std::string::npos) << told;
  SendAll(peer, " ");
  const std::string menu = ReadUntil(peer, "Command:", 10000);
  EXPECT_NE(menu.find("Command:"), std::string::npos) << "the door goes on";

  const SteadyClock::time_point hung_up = SteadyClock::now();
  shutdown(peer, SHUT_RDWR);
  int status = 0;
  pid_t w = 0;
  while ((w = waitpid(door, &status, WNOHANG)) == 0 && SecondsSince(hung_up) < 15) usleep(20000);
  const double took = SecondsSince(hung_up);
  if (w == 0) {
    kill(door, SIGKILL);
    waitpid(door, &status, 0);
  }
  usleep(200000);
  console_done = true;
  reader.join();
  close(master);
  EXPECT_EQ(w, door) << "the door was still running " << took << " s after the hang-up";
  EXPECT_LT(took, 5);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  // unzip's prompt ("... OWLDEMO.MSG password: ") never reached the
  // console; the operator reads why nothing was unpacked instead.
  EXPECT_EQ(console.find("password:"), std::string::npos) << console;
  EXPECT_NE(console.find("unable to get password"), std::string::npos) << console;
  EXPECT_NE(console.find("Carrier Lost!"), std::string::npos);
}

// A caller who stalls the upload, with the idle bound at 5 s: silent after
// U, an sz frozen in the middle of its file, and an sz replaced by a byte
// of noise every second. Each is answered within the bound plus a few
// seconds, and the door goes on at the menu.
TEST_F(BoundedProgramsE2eTest, AStalledUploadIsAnsweredWithinTheIdleBound) {
  TempDir stage;
  ASSERT_TRUE(WriteFileBytes(stage.File("OWLDEMO.REP"), std::string(3 * kMiB, 'r')));
  enum class Stall { kSilent, kFrozenSz, kNoise };
  struct Case {
    const char* What;
    Stall How;
  } cases[] = {
      {"silent after U", Stall::kSilent},
      {"sz frozen mid-transfer", Stall::kFrozenSz},
      {"a byte of noise every second", Stall::kNoise},
  };
  for (const Case& c : cases) {
    DoorRunOptions o;
    o.BbsDir = bbs_dir_;
    o.Env = {kNow, "OWLGATE_IDLE_SECONDS=5"};
    o.Remote = true;
    o.LineKeys = "U";
    o.TimeLimitSeconds = 60;
    double answered = -1;
    int64_t relayed = 0;
    std::string seen;
    o.Caller = [&](int fd) {
      ReadUntil(fd, "abort...");
      SteadyClock::time_point from = SteadyClock::now();
      SzProcess sz;
      std::atomic<bool> noise_on{c.How == Stall::kNoise};
      std::thread noise;
      if (c.How == Stall::kFrozenSz) {
        sz.Start(stage.path(), "OWLDEMO.REP");
        relayed = RelayThenFreeze(sz, fd, 256 * 1024);
        from = SteadyClock::now();
      } else if (c.How == Stall::kNoise) {
        noise = std::thread([&] {
          for (int i = 0; i < 30 && noise_on; ++i) {
            SendAll(fd, "x");
            usleep(1000000);
          }
        });
      }
      seen = ReadUntil(fd, "Press any key", 20000);
      answered = SecondsSince(from);
      noise_on = false;
      if (noise.joinable()) noise.join();
      sz.Stop();
      FinishAtMenu(fd);
    };
    const DoorRunResult r = RunDoor(o);
    EXPECT_TRUE(r.ExitedWith(0)) << c.What << r.err();
    EXPECT_NE(seen.find(" Error recieving reply bundle. Press any key..."), std::string::npos)
        << c.What << seen;
    EXPECT_GT(answered, 0) << c.What;
    EXPECT_LT(answered, 5 + 4) << c.What;
    if (c.How == Stall::kFrozenSz) {
      EXPECT_GE(relayed, 256 * 1024) << c.What;
      EXPECT_GE(answered, 4) << c.What << ": the stop came from the idle bound";
    }
    EXPECT_NE(r.err().find("moved nothing for 5 seconds and was stopped"), std::string::npos)
        << c.What << r.err();
    EXPECT_TRUE(LeftInArea().empty()) << c.What;
  }
}

// A 7 KB packet of 40 bzip2 members of 60 MB each, and sz sending 20
// files of 60 MB: the file system that holds the node's area never holds
// more than 64 MB plus one write beyond what it held before, the caller is
// told, and the area is empty afterwards.
TEST_F(BoundedProgramsE2eTest, BombsAndFloodsNeverFillTheArea) {
  SmallTmpfs disk(400 * kMiB);
  if (!disk.mounted()) GTEST_SKIP() << "needs root to mount a tmpfs for the node's area";
  ASSERT_NO_FATAL_FAILURE(MakeBbs(disk.path() + "/bbs"));
  TempDir stage;
  const std::string bomb = BzipBomb(stage.path(), 40, 60 * kMiB);
  ASSERT_LT(bomb.size(), 16000u);
  ASSERT_TRUE(WriteFileBytes(stage.File("OWLDEMO.REP"), bomb));
  std::string names;
  fs::create_directories(stage.File("flood"));
  for (int i = 0; i < 20; ++i) {
    const std::string name = "F" + std::to_string(i) + ".REP";
    // Sparse: sz reads 60 MB of zeros from each without the test's disk
    // holding them.
    const int fd = open((stage.File("flood/") + name).c_str(), O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(ftruncate(fd, 60 * kMiB), 0);
    close(fd);
    names += " " + name;
  }
  struct Case {
    const char* What;
    std::string From;
    std::string Sent;
    const char* Told;
  } cases[] = {
      {"bzip2 bomb", stage.path(), "OWLDEMO.REP",
       "Your reply bundle unpacks to more than 64 MB and was refused."},
      {"20 files of 60 MB", stage.File("flood"), names,
       "Your reply bundle is larger than 64 MB and was refused."},
  };
  const int general = MessageCount("GENERAL");
  for (const Case& c : cases) {
    const int64_t before = disk.Used();
    PeakUse peak(disk);
    std::string seen;
    const DoorRunResult r = Upload(c.From, c.Sent, seen);
    const int64_t highest = peak.Stop();
    EXPECT_TRUE(r.ExitedWith(0)) << c.What << r.err();
    // What the door said (the caller's sz may have read a part of it).
    EXPECT_NE(r.out().find(c.Told), std::string::npos) << c.What << r.out();
    EXPECT_LE(highest - before, kAreaBound + kAreaMargin)
        << c.What << ": the area reached " << (highest - before) / kMiB << " MB";
    EXPECT_TRUE(LeftInArea().empty()) << c.What;
    EXPECT_LE(disk.Used() - before, kAreaMargin) << c.What << ": the space was given back";
    EXPECT_EQ(MessageCount("GENERAL"), general) << c.What;
    std::printf("%s: peak %.1f MB above the start\n", c.What,
                static_cast<double>(highest - before) / kMiB);
  }
}

// A full disk while the reply packet is received, and while it is
// unpacked: the upload is refused with one clear line, nothing is posted,
// the receive area is emptied, the log and the operator are told "disk
// full", and the BBS checks clean.
TEST_F(BoundedProgramsE2eTest, AFullDiskRefusesTheUploadAndPostsNothing) {
  TempDir stage;
  ASSERT_TRUE(WriteFileBytes(stage.File("OWLDEMO.MSG"),
                             QwkReplyMessages("OWLDEMO", 1, "ROBIN HALE", "Full", "no room")));
  ASSERT_TRUE(WriteFileBytes(stage.File("PAD.DAT"), std::string(6 * kMiB, '\0')));
  fs::create_directories(stage.File("small"));
  ASSERT_TRUE(ZipFiles(stage.File("small/OWLDEMO.REP"),
                       {stage.File("OWLDEMO.MSG"), stage.File("PAD.DAT")}));
  ASSERT_TRUE(WriteFileBytes(stage.File("large/OWLDEMO.REP"), std::string(6 * kMiB, 'x')));
  struct Case {
    const char* What;
    std::string From;
    const char* Told;
    const char* Logged;
  } cases[] = {
      {"receive", stage.File("large"),
       "Disk full: your reply bundle was not received, nothing posted.",
       "Receiving reply packet OWLDEMO.REP failed: disk full ("},
      {"unpack", stage.File("small"),
       "Disk full: your reply bundle was not unpacked, nothing posted. Press any key.",
       "Unpacking reply packet OWLDEMO.REP failed: disk full ("},
  };
  for (const Case& c : cases) {
    SmallTmpfs disk(3 * kMiB);
    if (!disk.mounted()) GTEST_SKIP() << "needs root to mount a small tmpfs";
    ASSERT_NO_FATAL_FAILURE(MakeBbs(disk.path() + "/bbs"));
    const int general = MessageCount("GENERAL");
    std::string seen;
    const DoorRunResult r = Upload(c.From, "OWLDEMO.REP", seen);
    EXPECT_TRUE(r.ExitedWith(0)) << c.What << r.err();
    // What the door said (the caller's sz may have read a part of it).
    EXPECT_NE(r.out().find(c.Told), std::string::npos) << c.What << r.out();
    EXPECT_NE(ReadFileBytes(File("OWLGATE.LOG")).find(c.Logged), std::string::npos)
        << c.What << ReadFileBytes(File("OWLGATE.LOG"));
    EXPECT_NE(r.err().find(": disk full"), std::string::npos) << c.What << r.err();
    EXPECT_EQ(MessageCount("GENERAL"), general) << c.What;
    EXPECT_TRUE(LeftInArea().empty()) << c.What;
    EXPECT_GT(disk.Free(), kMiB) << c.What << ": the space was given back";
    ExpectSampleCheckClean(bbs_dir_);
  }
}

// An archiver that cannot start: on D the caller is never told that a
// packet is ready; on U the caller reads that the packet could not be
// unpacked, the log says why, nothing is posted and the local packet stays
// in LocalUploadDir. On the tty mirror, whose next screen draws over an
// operator line, the line comes again once the door's screen is done.
TEST_F(BoundedProgramsE2eTest, AnArchiverThatCannotStartIsToldAndTakesNothing) {
  ASSERT_TRUE(PatchSampleSystemConfig(bbs_dir_, [](SystemConfig& cfg) {
    cfg.RemoteFlagA = 0;  // a local session
    cfg.RemoteFlagB = 0;
  }));
  ASSERT_TRUE(ConfigureSampleDoor(bbs_dir_,
                                  "ArchiverCompressCommands[1] = nozip -q %F %S\n"
                                  "ArchiverExtractCommands[1] = nounzip -oq %F -d %D\n"));
  TempDir stage;
  ASSERT_TRUE(WriteFileBytes(stage.File("OWLDEMO.MSG"),
                             QwkReplyMessages("OWLDEMO", 1, "ROBIN HALE", "Kept", "stays")));
  ASSERT_TRUE(ZipFiles(File("UPLOAD/OWLDEMO.REP"), {stage.File("OWLDEMO.MSG")}));
  const std::string packet = ReadFileBytes(File("UPLOAD/OWLDEMO.REP"));
  const int general = MessageCount("GENERAL");
  const std::string cannot_unzip = "owlgate: cannot start the archiver \"nounzip\"";
  for (const char* console : {"raw", "tty"}) {
    DoorRunOptions o;
    o.BbsDir = bbs_dir_;
    o.Keys = "D\r!U!Q";
    o.Env = {kNow, "PATH=/usr/bin:/bin", std::string("OWLGATE_CONSOLE=") + console};
    const DoorRunResult r = RunDoor(o);
    ASSERT_TRUE(r.ExitedWith(0)) << console << r.err();
    const std::string log = ReadFileBytes(File("OWLGATE.LOG"));
    EXPECT_NE(log.find("Node 1: Cannot start the archiver \"nounzip\""), std::string::npos) << log;
    EXPECT_NE(
        log.find("Node 1: Reply packet OWLDEMO.REP not unpacked: the archiver did not start."),
        std::string::npos)
        << log;
    EXPECT_EQ(ReadFileBytes(File("UPLOAD/OWLDEMO.REP")), packet) << console;
    EXPECT_EQ(MessageCount("GENERAL"), general) << console;
    const size_t first = r.err().find(cannot_unzip);
    ASSERT_NE(first, std::string::npos) << console << r.err();
    if (std::string(console) == "raw") {
      EXPECT_EQ(r.out().find("ready for download"), std::string::npos) << r.out();
      EXPECT_NE(r.out().find(" -- Unable to Compress! --"), std::string::npos) << r.out();
      EXPECT_NE(r.out().find("Your reply bundle could not be unpacked; nothing posted. Press any "
                             "key."),
                std::string::npos)
          << r.out();
      EXPECT_EQ(r.err().find(cannot_unzip, first + 1), std::string::npos) << r.err();
    } else {
      // Once when it happened, once more below the last screen.
      EXPECT_NE(r.err().find(cannot_unzip, first + 1), std::string::npos) << r.err();
    }
  }
}

}  // namespace
}  // namespace owlgate::testing
