/*
 * Drives scripted calls against a sample BBS, one real door process per call, and examines what
 * each call leaves behind. SoakBbs builds the BBS and its user file; RunCall then starts a door
 * through a shell that records its process number, and plays the caller over a socket with Line,
 * which collects the door's output in the outcome's Seen. CallControl carries the process handle
 * and the socket under a mutex, so another thread can kill the door or hang up while the script
 * runs, and it is told of each phase as the script enters it. The remaining functions build reply
 * packets, unpack and verify downloaded ones, read the upload summary and check the message base.
 */
#include "soak/soak_fixture.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "door/user_settings.h"
#include "packet/qwk_block.h"
#include "support/e2e_packets.h"

namespace owlgate::testing {

namespace fs = std::filesystem;

const char* const kSoakCallers[4] = {"Robin Hale", "Sam Ito", "Alex Moreno", "Lee Park"};
// Nodes count from 1 and wrap after four: node 1 and node 5 are both Robin Hale. Node 0 would
// index before the array.
const char* NodeCaller(int node) { return kSoakCallers[(node - 1) % 4]; }

namespace {

// QWK message text ends each line with this byte instead of a newline.
const std::string kEnd = "\xE3";

std::string Upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

// Strips NULs and carriage returns as well as spaces at the end, but only spaces at the front,
// which suits both padded packet fields and lines ending in CR LF once they are split at LF.
std::string Trim(std::string s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\0' || s.back() == '\r')) s.pop_back();
  size_t i = 0;
  while (i < s.size() && s[i] == ' ') ++i;
  return s.substr(i);
}

// Only the sysop (every flag) may read SYSOP in the sample.
bool MayRead(const std::string& caller, const std::string& subboard) {
  return subboard != "SYSOP" || caller == "Sam Ito";
}

// The caller's end of the line: what the script read so far, and waits for
// one of several texts.
class Line {
 public:
  Line(int fd, std::string& seen) : fd_(fd), seen_(seen) {}
  // The index of the first of `markers` that arrives after what was already
  // consumed, or -1 at the end of the stream or after `ms` of silence.
  int Wait(const std::vector<std::string>& markers, int ms = 10000) {
    // Text already read is searched before polling, so a marker that came in together with an
    // earlier one is found without new input. When several markers are present, the one listed
    // first wins, even if another came earlier in the stream.
    for (;;) {
      for (size_t i = 0; i < markers.size(); ++i) {
        // The search restarts at mark_ after every read, so a marker split between two reads is
        // still matched. mark_ moves only on a match.
        const size_t at = seen_.find(markers[i], mark_);
        if (at != std::string::npos) {
          mark_ = at + markers[i].size();
          return static_cast<int>(i);
        }
      }
      pollfd p{fd_, POLLIN, 0};
      const int r = ::poll(&p, 1, ms);
      if (r < 0 && errno == EINTR) continue;
      if (r <= 0) return -1;
      char buf[4096];
      const ssize_t n = ::read(fd_, buf, sizeof buf);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return -1;
      seen_.append(buf, static_cast<size_t>(n));
    }
  }
  bool Wait(const std::string& marker, int ms = 10000) {
    return Wait(std::vector<std::string>{marker}, ms) == 0;
  }
  bool Send(const std::string& keys) { return SendAll(fd_, keys); }
  // Sends `key` every half second until `marker` arrives (at most `tries`).
  bool KeyUntil(const std::string& key, const std::string& marker, int tries = 20) {
    // Each try waits up to 500 ms of silence, so 20 tries on a quiet line take about ten seconds.
    for (int i = 0; i < tries; ++i) {
      if (!Send(key)) return false;
      const size_t before = seen_.size();
      if (Wait(marker, 500)) return true;
      // Wait fails the same way for silence and for a closed line. Only when no byte came in is
      // the socket asked which it was, so a line that is still delivering text gets another try.
      if (seen_.size() == before && Closed()) return false;
    }
    return false;
  }
  bool Closed() {
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, 0) <= 0) return false;
    char c;
    // MSG_PEEK leaves a waiting byte in the socket for the next Wait. Only a read of 0 bytes means
    // the other end closed; an error counts as still open.
    const ssize_t n = ::recv(fd_, &c, 1, MSG_PEEK | MSG_DONTWAIT);
    return n == 0;
  }
  int fd() const { return fd_; }

 private:
  int fd_;
  // Refers to the caller's string, so the text outlives this object and can be read by others
  // between waits.
  std::string& seen_;
  size_t mark_ = 0;
};

// Paths are relative to `dir` and sorted; StrayFiles needs that order for its binary search. A
// missing directory gives an empty list, the same as an empty one.
std::vector<std::string> FilesUnder(const std::string& dir) {
  std::vector<std::string> out;
  std::error_code ec;
  if (!fs::exists(dir, ec)) return out;
  for (auto it = fs::recursive_directory_iterator(dir, ec); !ec && it != fs::end(it);
       it.increment(ec))
    if (it->is_regular_file(ec)) out.push_back(fs::relative(it->path(), dir, ec).string());
  std::sort(out.begin(), out.end());
  return out;
}

std::string Joined(const std::vector<std::string>& v) {
  std::string s;
  for (const std::string& e : v) s += (s.empty() ? "" : " ") + e;
  return s;
}

// Each key waits for the prompt that accepts it. A failed step just returns: the caller carries
// on, and its own first Wait then finds out whether the line is still usable.
void SetFormat(Line& line, bool qwk) {
  if (!line.Send("C") || !line.Wait("Command:")) return;
  if (!line.Send("P") || !line.Wait("Your choice: ")) return;
  if (!line.Send(qwk ? "2" : "1") || !line.Wait("Command:")) return;
  if (!line.Send("Q")) return;
  line.Wait("Command:");
}

void Download(Line& line, const CallPlan& plan, CallControl& control, CallOutcome& out) {
  if (!line.Send("D") || !line.Wait(" for help.", 20000)) return;
  // ENTER gathers all new mail: the packet is built and packed before the
  // Select screen asks.
  control.Enter(Phase::kBuild);
  // The phase is entered before the key is sent, so the door cannot begin building outside it.
  if (!line.Send("\r")) return;
  const int w =
      line.Wait(std::vector<std::string>{"Your choice: ", "no new message to bundle"}, 30000);
  if (w == 1) {
    out.NoMail = true;
    control.Enter(Phase::kMenu);
    line.Send(" ");
    if (line.Wait("Command:")) line.Send("Q");
    return;
  }
  // Here w is -1: the line ended or stayed silent, as it does after a kill during the build. The
  // phase is left as kBuild.
  if (w != 0) return;
  control.Enter(Phase::kMenu);
  if (!line.Send("\r") || !line.Wait("abort Download Session...")) return;
  control.Enter(Phase::kSend);
  // rz reads the socket directly from here on, so what it consumes never reaches Line's text.
  const ChildOutcome rz = ReceiveWithRz(line.fd(), plan.Into);
  control.Enter(Phase::kMenu);
  const std::vector<std::string> got = FilesUnder(plan.Into);
  // The packet counts as received only if rz ended cleanly and left exactly one file. After a cut
  // transfer Packet stays empty, and the kill test then allows no lastread pointer to move.
  if (rz.Exited && rz.ExitCode == 0 && got.size() == 1) out.Packet = plan.Into + "/" + got[0];
  // The lastread question may have gone to rz before it ended; a key sent
  // while the door's sz winds up is the transfer's, so the answer is sent
  // until the menu is back.
  if (!line.KeyUntil(plan.UpdateLastread ? "Y" : "N", "Command:")) return;
  line.Send("Q");
}

void Upload(Line& line, const CallPlan& plan, CallControl& control, CallOutcome& out,
            const std::string& seen) {
  if (!line.Send("U") || !line.Wait("abort...")) return;
  control.Enter(Phase::kReceive);
  // The result of sz is not looked at; whether the call got through is decided by the wait for the
  // summary's key prompt below.
  SendWithSz(line.fd(), plan.ReplyPacket);
  control.Enter(Phase::kImport);
  if (!line.Wait("Press any key", 20000)) return;
  // `seen` is the same string that Line appends to, so after the wait it already holds the
  // summary.
  out.SummarySeen = seen.find("Upload summary") != std::string::npos;
  out.Summary = ParseUploadSummary(seen);
  control.Enter(Phase::kMenu);
  line.Send(" ");
  if (line.Wait("Command:")) line.Send("Q");
}

}  // namespace

// Returns false before Begin and after End, when there is no process handle. The handle names the
// process itself rather than its number, so a reused number cannot be hit. The socket is shut down
// even if the signal fails, which ends the script's pending read at once instead of after its
// timeout.
bool CallControl::Kill() {
  std::lock_guard<std::mutex> lock(mu_);
  if (pidfd_ < 0) return false;
  const bool sent = ::syscall(SYS_pidfd_send_signal, pidfd_, SIGKILL, nullptr, 0) == 0;
  ::shutdown(peer_, SHUT_RDWR);
  return sent;
}

// Cuts the line without a signal, so the door keeps running and has to notice the loss itself.
bool CallControl::HangUp() {
  std::lock_guard<std::mutex> lock(mu_);
  if (peer_ < 0) return false;
  ::shutdown(peer_, SHUT_RDWR);
  return true;
}

// Takes over `pidfd`, which End closes; `peer` is only borrowed. A `pidfd` of -1 is accepted and
// makes Kill return false.
void CallControl::Begin(int pidfd, int peer) {
  std::lock_guard<std::mutex> lock(mu_);
  pidfd_ = pidfd;
  peer_ = peer;
}

// Closing and clearing happen under the same lock as Kill, so a late Kill cannot signal through a
// descriptor number that has since been reused.
void CallControl::End() {
  std::lock_guard<std::mutex> lock(mu_);
  if (pidfd_ >= 0) ::close(pidfd_);
  pidfd_ = -1;
  peer_ = -1;
}

// Any failed step returns before ready_ is assigned at the end, so Ready has to be checked before
// the first call.
SoakBbs::SoakBbs(int nodes) : nodes_(nodes) {
  if (!MakeSampleBbs(bbs_.path(), {"--nodes", std::to_string(nodes), "--node-dirs"})) return;
  for (int node = 1; node <= nodes; ++node)
    if (!PatchSampleSystemConfig(NodeDir(node), [](SystemConfig& cfg) {
          cfg.RemoteFlagA = 1;
          cfg.RemoteFlagB = 1;
        }))
      return;
  std::string file;
  for (int i = 0; i < 4; ++i) {
    UserSettings s;
    s.CallerName = kSoakCallers[i];
    // Records are appended in this order at a fixed size, so record i starts at i *
    // kUserSettingsSize and belongs to kSoakCallers[i].
    s.RecordNumber = i;
    s.PacketType = kPacketQwk;
    s.PacketSequence = 3;
    s.Archiver = 1;
    std::vector<uint8_t> record(kUserSettingsSize);
    EncodeUserSettings(s, record);
    file.append(record.begin(), record.end());
  }
  ready_ = WriteFileBytes(bbs_.File("OWLGATE.USR"), file);
}

std::string SoakBbs::NodeDir(int node) const {
  return bbs_.path() + "/NODE" + std::to_string(node);
}
std::string SoakBbs::WorkArea(int node) const {
  return bbs_.path() + "/WORK/NODE" + std::to_string(node);
}

CallOutcome SoakBbs::RunCall(int node, const CallPlan& plan, CallControl& control) const {
  CallOutcome out;
  TempDir pid_dir;
  // The wrapper gets this path as $0. It writes the number to a .new file and renames it, so the
  // loop below sees either no file or a complete number; exec then keeps that number for the door.
  const std::string pid_file = pid_dir.File("pid");
  DoorRunOptions o;
  o.BbsDir = bbs_.path();
  o.Env = {"SLBBS=" + NodeDir(node)};
  o.Remote = true;
  o.TimeLimitSeconds = 90;
  // The shell writes its own number and becomes the door.
  o.Wrapper = {"/bin/sh", "-c", "echo $$ >\"$0.new\" && mv \"$0.new\" \"$0\" && exec \"$@\"",
               pid_file};
  o.Caller = [&](int fd) {
    Line line(fd, out.Seen);
    int pidfd = -1;
    // Waits up to 400 * 5 ms, about two seconds. If no number appears, the call still runs, but it
    // cannot be killed.
    for (int i = 0; i < 400 && pidfd < 0; ++i) {
      const std::string text = ReadFileBytes(pid_file);
      if (!text.empty()) {
        pidfd = static_cast<int>(::syscall(SYS_pidfd_open, std::stoi(text), 0));
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Begin comes before the first Enter, so a kill triggered by a phase change already has its
    // handle.
    control.Begin(pidfd, fd);
    control.Enter(Phase::kMenu);
    if (!line.Wait("Command:", 20000)) return;
    out.ReachedMenu = true;
    // Listed at the first menu, before any key is sent, so files found here were left by an
    // earlier call and not made by this one.
    out.WorkAtMenu = Joined(FilesUnder(WorkArea(node)));
    // Uploads always select QWK because MakeReplyPacket writes QWK replies.
    SetFormat(line, plan.What == CallPlan::kUpload ? true : plan.Qwk);
    switch (plan.What) {
      case CallPlan::kDownload:
        Download(line, plan, control, out);
        break;
      case CallPlan::kUpload:
        Upload(line, plan, control, out, out.Seen);
        break;
      case CallPlan::kSettings:
        line.Send("Q");
        break;
    }
  };
  out.Run = RunDoor(o);
  // Runs only after RunDoor has returned, so the handle stays open for as long as the script may
  // need it.
  control.End();
  if (std::getenv("OWLGATE_SOAK_TRACE"))
    std::fprintf(stderr, "node %d: signal %d exit %d menu %d\n--seen--\n%s\n--err--\n%s\n", node,
                 out.Run.Outcome.Signal, out.Run.exit_code(), out.ReachedMenu, out.Seen.c_str(),
                 out.Run.err().c_str());
  // A run stopped by the time limit is excluded, so a hung door is not mistaken for a deliberate
  // kill.
  out.Killed = out.Run.Outcome.Signal == SIGKILL && !out.Run.Outcome.TimedOut;
  return out;
}

// Returns an empty string for a clean BBS, "repaired" if a check passes after --repair, and
// otherwise the output of all three runs. The exit code of the repair itself is not consulted; the
// second check decides.
std::string SoakBbs::CheckOrRepair() const {
  auto run = [&](bool repair) {
    ChildOptions c;
    c.Argv = {OWLGATE_BBS_BIN, "check", bbs_.path()};
    if (repair) c.Argv.push_back("--repair");
    c.EnvAdd = {"SLBBS=" + NodeDir(1)};
    c.TimeLimitSeconds = 60;
    return RunChild(c);
  };
  const ChildOutcome first = run(false);
  if (first.Exited && first.ExitCode == 0) return "";
  const ChildOutcome repair = run(true);
  const ChildOutcome again = run(false);
  if (again.Exited && again.ExitCode == 0) return "repaired";
  return "check: " + first.Out + first.Err + "repair: " + repair.Out + repair.Err +
         "again: " + again.Out + again.Err;
}

// Counts per subject, so a reply posted twice shows as 2 and a lost one is absent. Only the two
// subboards listed here are read.
std::map<std::string, int> SoakBbs::PostedSubjects() const {
  ScopedEnv slbbs("SLBBS", NodeDir(1));
  std::map<std::string, int> n;
  for (const char* sub : {"GENERAL", "TECH"})
    for (const DumpedMessage& m : ParseSubboardDump(DumpSampleSubboard(bbs_.path(), sub)))
      if (m.Fields.count("subject")) ++n[m.Fields.at("subject")];
  return n;
}

std::vector<std::string> SoakBbs::AllFiles() const { return FilesUnder(bbs_.path()); }

// `before` must be sorted, as AllFiles returns it.
std::vector<std::string> SoakBbs::StrayFiles(const std::vector<std::string>& before) const {
  std::vector<std::string> stray;
  for (const std::string& f : AllFiles()) {
    if (std::binary_search(before.begin(), before.end(), f)) continue;
    if (f == "OWLGATE.LOG") continue;  // the door's log, made by the first call
    // "WORK/NODE" is 9 characters, so the search for a slash starts at the node number:
    // WORK/NODE1/x is skipped as work area content, while a plain file named WORK/NODE1 is
    // reported.
    if (f.rfind("WORK/NODE", 0) == 0 && f.find('/', 9) != std::string::npos) continue;
    stray.push_back(f);
  }
  return stray;
}

bool SoakBbs::Post(const std::string& subboard, const std::string& from, const std::string& subject,
                   const std::string& text) const {
  ChildOptions c;
  c.Argv = {OWLGATE_BBS_BIN, "post", bbs_.path(), subboard, "--from", from, "--subject", subject};
  c.EnvAdd = {"SLBBS=" + NodeDir(1)};
  c.StdinBytes = text;
  c.TimeLimitSeconds = 60;
  const ChildOutcome o = RunChild(c);
  return o.Exited && o.ExitCode == 0;
}

// Returns an empty string for a good packet, otherwise the first problem found. `highest` may be
// null; it gets the largest message number per subboard and may be partly filled when a problem is
// returned. A non-empty CONTROL.DAT selects the QWK branch.
std::string PacketProblem(const std::string& packet, const std::string& caller,
                          std::map<std::string, int32_t>* highest) {
  TempDir out;
  ChildOptions c;
  c.Argv = {"/usr/bin/unzip", "-oq", packet, "-d", out.path()};
  c.TimeLimitSeconds = 30;
  const ChildOutcome u = RunChild(c);
  if (!u.Exited || u.ExitCode != 0) return "unzip failed: " + u.Err;
  auto note = [&](const std::string& sub, int32_t number) {
    if (highest) (*highest)[sub] = std::max((*highest)[sub], number);
  };
  const std::string control = ReadFileBytes(out.File("CONTROL.DAT"));
  if (!control.empty()) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < control.size()) {
      size_t end = control.find('\n', start);
      if (end == std::string::npos) end = control.size();
      lines.push_back(Trim(control.substr(start, end - start)));
      start = end + 1;
    }
    if (lines.size() < 12) return "CONTROL.DAT too short";
    if (lines[6] != Upper(caller)) return "CONTROL.DAT names " + lines[6];
    std::map<int, std::string> conferences;
    // Conferences are pairs of lines from the twelfth on, a number and then its name. The first
    // line that is not a number ends the list.
    for (size_t i = 11; i + 1 < lines.size(); i += 2) {
      if (lines[i].empty() || lines[i].find_first_not_of("0123456789") != std::string::npos) break;
      conferences[std::stoi(lines[i])] = lines[i + 1];
    }
    const std::string dat = ReadFileBytes(out.File("MESSAGES.DAT"));
    // The first block of MESSAGES.DAT is a file header, so messages start at the second.
    size_t at = kQwkBlockSize;
    while (at + kQwkBlockSize <= dat.size()) {
      const std::string h = dat.substr(at, kQwkBlockSize);
      // The count includes the header block: a value of 3 means the header and two blocks of text,
      // and the next header lies three blocks on. A count below 1 is refused because the loop
      // would never advance.
      const int blocks = std::atoi(Trim(h.substr(kQwkBlockCountOffset, 6)).c_str());
      const int conf = static_cast<uint8_t>(h[kQwkConferenceOffset]) |
                       static_cast<uint8_t>(h[kQwkConferenceOffset + 1]) << 8;
      if (blocks < 1) return "MESSAGES.DAT: a header with no block count";
      if (!conferences.count(conf))
        return "MESSAGES.DAT: unknown conference " + std::to_string(conf);
      const std::string& sub = conferences[conf];
      if (!MayRead(caller, sub)) return "holds " + sub + ", not for " + caller;
      note(sub, std::atoi(Trim(h.substr(kQwkNumberOffset, kQwkNumberSize)).c_str()));
      at += static_cast<size_t>(blocks) * kQwkBlockSize;
    }
    return "";
  }
  // Blue Wave: <id>.INF names the caller and the areas, <id>.MIX counts
  // each area's messages, <id>.FTI lists them.
  const std::string inf = ReadFileBytes(out.File("OWLDEMO.INF"));
  const std::string mix = ReadFileBytes(out.File("OWLDEMO.MIX"));
  const std::string fti = ReadFileBytes(out.File("OWLDEMO.FTI"));
  if (inf.size() < 1230) return "no whole OWLDEMO.INF";
  // Going through c_str() cuts the field at its first NUL, so leftover bytes behind the name do
  // not matter.
  if (Trim(inf.substr(76, 43).c_str()) != caller) return "INF names " + inf.substr(76, 43);
  std::map<std::string, std::string> tags;  // area number -> tag
  for (size_t at = 1230; at + 80 <= inf.size(); at += 80)
    tags[Trim(inf.substr(at, 6).c_str())] = Trim(inf.substr(at + 6, 21).c_str());
  for (size_t at = 0; at + 14 <= mix.size(); at += 14) {
    const std::string area = Trim(mix.substr(at, 6).c_str());
    const int count = static_cast<uint8_t>(mix[at + 6]) | static_cast<uint8_t>(mix[at + 7]) << 8;
    // A byte offset into the FTI, low byte first. With first = 372 and count = 3, the records
    // start at 372, 558 and 744, and the file needs at least 930 bytes.
    const uint32_t first = static_cast<uint8_t>(mix[at + 10]) |
                           static_cast<uint8_t>(mix[at + 11]) << 8 |
                           static_cast<uint8_t>(mix[at + 12]) << 16 |
                           static_cast<uint32_t>(static_cast<uint8_t>(mix[at + 13])) << 24;
    if (count == 0) continue;
    if (!tags.count(area)) return "MIX: unknown area " + area;
    if (!MayRead(caller, tags[area])) return "holds " + tags[area] + ", not for " + caller;
    for (int i = 0; i < count; ++i) {
      const size_t r = first + static_cast<size_t>(i) * 186;
      if (r + 186 > fti.size()) return "FTI shorter than MIX says";
      note(tags[area], static_cast<uint8_t>(fti[r + 164]) | static_cast<uint8_t>(fti[r + 165])
                                                                << 8);
    }
  }
  return "";
}

// Returns the subjects of the `good` replies only, or an empty list if a file could not be
// written. The subjects are unique as long as `tag` is, which lets PostedSubjects tell replies
// from different packets apart.
std::vector<std::string> MakeReplyPacket(const std::string& dir, const std::string& caller,
                                         const std::string& tag, int good, int dups, int unknown,
                                         int forged) {
  std::string msg = "OWLDEMO";
  msg.resize(128, ' ');
  std::vector<std::string> subjects;
  std::vector<std::string> blocks;
  for (int i = 0; i < good; ++i) {
    subjects.push_back(Upper(tag + "-" + std::to_string(i)));
    // Replies alternate between conferences 1 and 2: reply 0 goes to 1, reply 1 to 2, reply 2 to 1
    // again.
    blocks.push_back(QwkReplyBlocks(static_cast<uint16_t>(1 + i % 2), Upper(caller), "ALL",
                                    subjects.back(),
                                    "Reply " + subjects.back() + kEnd + "from " + caller + kEnd));
  }
  for (int i = 0; i < good; ++i) msg += blocks[static_cast<size_t>(i)];
  // Duplicates are byte-for-byte copies of the first good replies, so there can be no more of them
  // than of those.
  for (int i = 0; i < dups && i < good; ++i) msg += blocks[static_cast<size_t>(i)];
  for (int i = 0; i < unknown; ++i)
    msg += QwkReplyBlocks(99, Upper(caller), "ALL", Upper(tag + "-U" + std::to_string(i)),
                          "nowhere" + kEnd);
  // The sender must differ from the caller, so Lee Park's packets need another name here.
  const std::string other = caller == "Lee Park" ? "ROBIN HALE" : "LEE PARK";
  for (int i = 0; i < forged; ++i)
    msg += QwkReplyBlocks(1, other, "ALL", Upper(tag + "-F" + std::to_string(i)), "forged" + kEnd);
  fs::create_directories(dir);
  const std::string msg_path = dir + "/OWLDEMO.MSG";
  const std::string rep = dir + "/OWLDEMO.REP";
  fs::remove(rep);
  if (!WriteFileBytes(msg_path, msg) || !ZipFiles(rep, {msg_path})) return {};
  fs::remove(msg_path);
  return subjects;
}

std::map<std::string, int> ParseUploadSummary(const std::string& raw) {
  std::map<std::string, int> counts;
  // Colours out: ESC [ ... letter.
  std::string seen;
  for (size_t i = 0; i < raw.size(); ++i) {
    if (raw[i] == '\x1B' && i + 1 < raw.size() && raw[i + 1] == '[') {
      // Stops on the letter that ends the sequence, and the outer loop steps over it: ESC[1;33mHi
      // becomes Hi.
      i += 2;
      while (i < raw.size() &&
             !((raw[i] >= 'A' && raw[i] <= 'Z') || (raw[i] >= 'a' && raw[i] <= 'z')))
        ++i;
      continue;
    }
    seen += raw[i];
  }
  // The last summary in the text is used, should an earlier one be there too.
  const size_t from = seen.rfind("Upload summary");
  if (from == std::string::npos) return counts;
  size_t at = from;
  while ((at = seen.find("\n", at)) != std::string::npos) {
    ++at;
    size_t end = seen.find('\r', at);
    // A line counts only once its carriage return is there; an unfinished last line is ignored.
    if (end == std::string::npos) break;
    const std::string line = Trim(seen.substr(at, end - at));
    const size_t posted = line.find(" posted.");
    const size_t skipped = line.find(" skipped: ");
    // "18 replies posted." sets posted to 18. "2 skipped: duplicate, posted before" adds 2 under
    // the text after " skipped: ", which is 10 characters long. Without a matching line a key
    // stays absent, so callers test for it first.
    if (line == "No replies posted.")
      counts["posted"] = 0;
    else if (posted != std::string::npos && line.find(" repl") != std::string::npos)
      counts["posted"] = std::atoi(line.c_str());
    else if (skipped != std::string::npos)
      counts[line.substr(skipped + 10)] += std::atoi(line.c_str());
    if (line.find("Press any key") != std::string::npos) break;
  }
  return counts;
}

}  // namespace owlgate::testing
