// owlgate-bbs check-share DIR [--partner]: whether the file system DIR is on
// is safe for nodes on several hosts, found out by two runs of the check,
// one on each host, with the door's own lock and file calls:
//   - a lock held on one host stops the other host (the header lock the
//     door takes, first as the mount's own byte-range lock, then through
//     the door's LockHeader with the BBS's settings);
//   - data written under that lock on one host is what the other host
//     reads under it: both hosts raise one counter in turns of their own,
//     each raise a read and a write under the lock, and not one raise may
//     be lost;
//   - the BBS's node count switches the door's locking on (a one-node BBS
//     takes no locks at all).
// The two runs meet through OWLGATE.CHK in DIR (check_share_meeting.h). The
// verdict is one line on standard output, the same on both hosts; progress
// goes to standard error.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "bbsdata/system_config.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/dos_error.h"
#include "platform/mount_identity.h"
#include "sharedfile/shared_file.h"
#include "tools/bbs/bbs_tool.h"
#include "tools/bbs/check_share_meeting.h"

namespace owlgate::bbstool {
namespace {

constexpr const char* kUsage =
    "usage: owlgate-bbs check-share DIR [--partner] [--wait SECONDS] [--updates N]";
constexpr uint32_t kDefaultWaitSeconds = 120;
constexpr uint32_t kDefaultUpdates = 100;
// A side's raises are spread over this long, so the two sides' raises
// interleave even when one of them learns late that counting began (a
// cache that the meeting's own words pass through late, up to its
// timeout, about 1 s).
constexpr uint32_t kRaiseSpreadTicks = 55;  // about 3 s
constexpr double kTicksPerSecond = 18.2;
// The header lock, as the door takes it on every shared file.
constexpr uint32_t kLockOffset = 0;
constexpr uint32_t kLockLength = kFileHeaderSize;

// Finding bits of the verdict word.
enum CheckFinding : uint32_t {
  kLocksNotShared = 1u << 0,   // the partner got the lock the starter held
  kProbeFailed = 1u << 1,      // the partner's lock attempt failed otherwise
  kDoorTakesNoLock = 1u << 2,  // LockHeader held nothing: one node
  kUpdatesLost = 1u << 3,      // a raise under the lock was lost
  kStarterOneNode = 1u << 4,
  kPartnerOneNode = 1u << 5,
  kLockCallFailed = 1u << 6,  // the starter could not take the lock at all
  kSameMount = 1u << 7,       // both runs on one mount of one host
};

class Deadline {
 public:
  explicit Deadline(uint32_t seconds)
      : start_(platform::GetClock().Ticks()),
        ticks_(static_cast<uint32_t>(seconds * kTicksPerSecond)) {}
  bool Passed() const { return platform::GetClock().Ticks() - start_ > ticks_; }

 private:
  uint32_t start_;
  uint32_t ticks_;
};

void Say(const std::string& text) { platform::OperatorMessage("owlgate-bbs check-share: " + text); }

// Polls `ready` until it holds or `deadline` passes, giving the processor
// away between polls.
template <typename Ready>
bool WaitFor(const Deadline& deadline, Ready ready) {
  while (!ready()) {
    if (deadline.Passed()) return false;
    platform::GetClock().Yield();
  }
  return true;
}

// One attempt at the lock another host may hold: the DOS code (0 granted,
// 33 held elsewhere). A granted lock is given back at once.
int ProbeLock(Meeting& m) {
  const int code = m.file().File.Lock(kLockOffset, kLockLength);
  if (code == platform::kDosOk) (void)m.file().File.Unlock(kLockOffset, kLockLength);
  return code;
}

struct RaiseResult {
  uint32_t Made = 0;   // raises done
  uint32_t Stale = 0;  // reads under the lock older than this side's own last write
  bool TimedOut = false;
};

// `count` raises of the counter spread over kRaiseSpreadTicks, each one
// lock, one read, one write and one unlock of the header lock on the mount,
// the other host doing the same at the same time. With a coherent mount nothing is lost: the
// counter ends at the sum of both sides' raises.
RaiseResult RaiseCounter(Meeting& m, uint32_t count, const Deadline& deadline) {
  RaiseResult r;
  uint32_t last_written = 0;
  const uint32_t start = platform::GetClock().Ticks();
  for (uint32_t i = 0; i < count; ++i) {
    while (platform::GetClock().Ticks() - start <
           static_cast<uint64_t>(i) * kRaiseSpreadTicks / count)
      platform::GetClock().Yield();
    int code = platform::kDosLockViolation;
    while ((code = m.file().File.Lock(kLockOffset, kLockLength)) == platform::kDosLockViolation) {
      if (deadline.Passed()) {
        r.TimedOut = true;
        return r;
      }
      platform::GetClock().Yield();
    }
    if (code != platform::kDosOk) {
      r.TimedOut = true;
      return r;
    }
    const uint32_t value = m.ReadThroughHandle(MeetingWord::kCounter);
    if (value < last_written) ++r.Stale;
    m.WriteThroughHandle(MeetingWord::kCounter, value + 1);
    last_written = value + 1;
    (void)m.file().File.Unlock(kLockOffset, kLockLength);
    ++r.Made;
  }
  return r;
}

std::string Verdict(uint32_t findings, uint32_t lost, uint32_t updates, uint32_t nodes) {
  std::vector<std::string> problems;
  if (findings & kSameMount) {
    // One kernel's locks and page cache say nothing of another host's.
    std::string line =
        "NOT CHECKED: both runs were on one mount of one host, which tells nothing of "
        "other hosts (run the partner on another host)";
    if (findings & (kDoorTakesNoLock | kStarterOneNode | kPartnerOneNode))
      line += "; CONFIG.SL2 gives the BBS one node, so the door takes no locks at all";
    return line;
  }
  if (findings & kLockCallFailed) problems.push_back("the lock call fails on this mount");
  if (findings & kLocksNotShared)
    problems.push_back("a lock held on one host does not stop the other host");
  if (findings & kProbeFailed)
    problems.push_back("the other host's lock attempt failed with an error, not a conflict");
  if (findings & kUpdatesLost)
    problems.push_back("data written under a lock on one host was not read on the other (" +
                       std::to_string(lost) + " of " + std::to_string(updates) +
                       " locked updates lost: a client cache is on; see docs/MULTIHOST.md)");
  if (findings & (kDoorTakesNoLock | kStarterOneNode | kPartnerOneNode))
    problems.push_back(
        "CONFIG.SL2 gives the BBS one node, so the door takes no locks at all "
        "(set the node count to the number of nodes)");
  if (problems.empty())
    return "SAFE for the door: locks conflict across the two hosts, all " +
           std::to_string(updates) +
           " updates made under a lock were read on the other host, and the BBS's " +
           std::to_string(nodes) + " nodes switch locking on";
  std::string line = "NOT SAFE for the door: ";
  for (size_t i = 0; i < problems.size(); ++i) line += (i ? "; " : "") + problems[i];
  return line;
}

int Finish(const std::string& verdict, uint32_t findings) {
  std::printf("check-share: %s\n", verdict.c_str());
  std::fflush(stdout);
  if (findings & kSameMount) return 2;
  return findings == 0 ? 0 : 1;
}

int RunStarter(const std::string& dir, uint32_t wait_seconds, uint32_t updates) {
  Meeting m;
  std::string error;
  if (!m.Create(error)) {
    Say(error);
    return 2;
  }
  const uint32_t nodes = BbsConfig().NodeCount;
  Say("waiting up to " + std::to_string(wait_seconds) +
      " s for the partner: run \"owlgate-bbs check-share " + dir + " --partner\" on another host");
  Deadline deadline(wait_seconds);
  if (!WaitFor(deadline, [&] { return m.Read(MeetingWord::kJoined) == m.token(); })) {
    m.Remove();
    Say("no partner joined within " + std::to_string(wait_seconds) + " s");
    return 2;
  }
  const uint32_t partner_nodes = m.Read(MeetingWord::kPartnerNodes) - 1;
  Say("the partner joined; checking locks");
  uint32_t findings = 0;
  const uint32_t mount = platform::MountIdentity(".");
  if (mount != 0 && m.Read(MeetingWord::kPartnerMount) == mount) findings |= kSameMount;
  if (nodes <= 1) findings |= kStarterOneNode;
  if (partner_nodes <= 1) findings |= kPartnerOneNode;

  // The mount's own lock, whatever the node count.
  if (m.file().File.Lock(kLockOffset, kLockLength) != platform::kDosOk) {
    findings |= kLockCallFailed;
    m.Write(MeetingWord::kProbeMount, 1);  // nothing to probe; let the partner go on
  }
  m.Write(MeetingWord::kPhase, kPhaseMountLock);
  bool met = WaitFor(deadline, [&] { return m.Read(MeetingWord::kProbeMount) != 0; });
  const uint32_t probe_mount = m.Read(MeetingWord::kProbeMount) - 1;
  if (!(findings & kLockCallFailed)) {
    (void)m.file().File.Unlock(kLockOffset, kLockLength);
    if (probe_mount == platform::kDosOk)
      findings |= kLocksNotShared;
    else if (probe_mount != platform::kDosLockViolation)
      findings |= kProbeFailed;
  }

  // The door's own LockHeader, which locks only when the BBS has more than
  // one node.
  const bool held = met && LockHeader(m.file());
  m.Write(MeetingWord::kPhase, kPhaseDoorLock);
  met = met && WaitFor(deadline, [&] { return m.Read(MeetingWord::kProbeDoor) != 0; });
  if (held) UnlockHeader(m.file());
  const uint32_t probe_door = m.Read(MeetingWord::kProbeDoor) - 1;
  if (met && probe_door == platform::kDosOk && !(findings & kLocksNotShared))
    findings |= kDoorTakesNoLock;

  Say("checking that data written under the lock on one host is read on the other");
  m.Write(MeetingWord::kCounter, 0);
  m.Write(MeetingWord::kPhase, kPhaseCounting);
  RaiseResult mine;
  if (met) mine = RaiseCounter(m, updates, deadline);
  uint32_t partner_made = 0;
  met = met && !mine.TimedOut &&
        WaitFor(deadline, [&] { return m.Read(MeetingWord::kPartnerDone) != 0; });
  if (!met) {
    m.Write(MeetingWord::kVerdict, 0);
    m.Write(MeetingWord::kPhase, kPhaseVerdict);
    m.Remove();
    Say("the partner stopped answering within " + std::to_string(wait_seconds) + " s");
    return 2;
  }
  partner_made = m.Read(MeetingWord::kPartnerDone) - 1;
  const uint32_t made = mine.Made + partner_made;
  uint32_t final_value = 0;
  {
    Deadline lock_wait(10);
    while (m.file().File.Lock(kLockOffset, kLockLength) != platform::kDosOk && !lock_wait.Passed())
      platform::GetClock().Yield();
    final_value = m.Read(MeetingWord::kCounter);
    (void)m.file().File.Unlock(kLockOffset, kLockLength);
  }
  const uint32_t lost = final_value >= made ? 0 : made - final_value;
  if (lost != 0 || mine.Stale != 0) findings |= kUpdatesLost;

  m.Write(MeetingWord::kLost, lost);
  m.Write(MeetingWord::kUpdates, made);
  m.Write(MeetingWord::kVerdict, findings + 1);
  m.Write(MeetingWord::kPhase, kPhaseVerdict);
  // The partner reads the verdict before the file goes.
  WaitFor(Deadline(10), [&] { return m.Read(MeetingWord::kSeen) == m.token(); });
  m.Remove();
  return Finish(Verdict(findings, lost, made, nodes), findings);
}

int RunPartner(uint32_t wait_seconds, uint32_t updates) {
  Meeting m;
  const uint32_t nodes = BbsConfig().NodeCount;
  Deadline deadline(wait_seconds);
  Say("looking for the starter's " + std::string(kMeetingFileName) + " for up to " +
      std::to_string(wait_seconds) + " s");
  // A meeting that goes from under the partner before the checks began
  // (this host's cache showed it the file of an earlier run, which that
  // run removed) is looked for again.
  for (;;) {
    if (!WaitFor(deadline, [&] { return m.Join(); })) {
      Say("no check-share was waiting for a partner here");
      return 2;
    }
    m.Write(MeetingWord::kPartnerNodes, nodes + 1);
    m.Write(MeetingWord::kPartnerMount, platform::MountIdentity("."));
    m.Write(MeetingWord::kJoined, m.token());
    Say("joined; checking locks");
    bool probed_mount = false, probed_door = false, counted = false;
    for (;;) {
      const uint32_t phase = m.Read(MeetingWord::kPhase);
      if (phase == kPhaseMountLock && !probed_mount) {
        m.Write(MeetingWord::kProbeMount, static_cast<uint32_t>(ProbeLock(m)) + 1);
        probed_mount = true;
      } else if (phase == kPhaseDoorLock && !probed_door) {
        m.Write(MeetingWord::kProbeDoor, static_cast<uint32_t>(ProbeLock(m)) + 1);
        probed_door = true;
      } else if (phase == kPhaseCounting && !counted) {
        const RaiseResult r = RaiseCounter(m, updates, deadline);
        counted = true;
        if (r.TimedOut) break;
        m.Write(MeetingWord::kPartnerDone, r.Made + 1);
      } else if (phase == kPhaseVerdict) {
        const uint32_t verdict = m.Read(MeetingWord::kVerdict);
        if (verdict != 0) {
          const uint32_t findings = verdict - 1;
          const uint32_t lost = m.Read(MeetingWord::kLost);
          const uint32_t made = m.Read(MeetingWord::kUpdates);
          m.Write(MeetingWord::kSeen, m.token());
          return Finish(Verdict(findings, lost, made, nodes), findings);
        }
      }
      if (deadline.Passed()) break;
      // (Once the checks began only the deadline ends the wait: on a mount
      // with caches the name may show the old file for a while.)
      if (!probed_mount && !m.StillThere()) break;
      platform::GetClock().Yield();
    }
    if (deadline.Passed() || probed_mount) break;
  }
  Say("the starter stopped answering within " + std::to_string(wait_seconds) + " s");
  return 2;
}

bool ParseSeconds(const std::string* text, uint32_t fallback, uint32_t& out) {
  out = fallback;
  if (text == nullptr) return true;
  if (text->empty() || text->size() > 6) return false;
  uint32_t v = 0;
  for (char c : *text) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + static_cast<uint32_t>(c - '0');
  }
  if (v == 0) return false;
  out = v;
  return true;
}

}  // namespace

int RunCheckShare(const std::vector<std::string>& words) {
  Arguments a;
  std::string error;
  uint32_t wait_seconds = 0, updates = 0;
  if (!ParseArguments(words, {"wait", "updates"}, a, error) || a.Positional.size() != 1 ||
      (!a.Flags.empty() && !(a.Flags.size() == 1 && a.Has("partner"))) ||
      !ParseSeconds(a.Option("wait"), kDefaultWaitSeconds, wait_seconds) ||
      !ParseSeconds(a.Option("updates"), kDefaultUpdates, updates)) {
    platform::OperatorMessage(std::string(kUsage) +
                              (error.empty() ? std::string() : " (" + error + ")"));
    return 2;
  }
  const std::string& dir = a.Positional[0];
  if (!OpenBbsIn(dir, error)) {
    Say(error);
    return 2;
  }
  return a.Has("partner") ? RunPartner(wait_seconds, updates)
                          : RunStarter(dir, wait_seconds, updates);
}

}  // namespace owlgate::bbstool
