// Real door processes on the nodes of one sample BBS (owlgate-bbs init
// --nodes N --node-dirs), driven by remote callers on socket pairs with the
// real sz and rz, and killed (SIGKILL) or hung up on at chosen moments. The
// kill test and the soak share it: a session script, the moments of its
// phases, and the checks of what a packet may hold and of the replies a
// base holds.
#ifndef OWLGATE_TESTS_SOAK_SOAK_FIXTURE_H_
#define OWLGATE_TESTS_SOAK_SOAK_FIXTURE_H_

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "support/door_runner.h"
#include "support/test_util.h"

namespace owlgate::testing {

// The sample's four callers; node n is seated with caller (n - 1) % 4.
extern const char* const kSoakCallers[4];
const char* NodeCaller(int node);

// The parts of a call a kill can meet.
enum class Phase { kMenu, kBuild, kSend, kReceive, kImport };

// One call in progress: the door's process (as a pidfd, so a signal never
// reaches a process that merely reuses its number) and the caller's line.
class CallControl {
 public:
  // SIGKILL to the door, then the line dropped (as a BBS drops the line of a
  // node that died). False when the call had already ended.
  bool Kill();
  // The line dropped under the door (a lost carrier).
  bool HangUp();
  // Called (from the caller's thread) at the start of each phase.
  std::function<void(Phase)> OnPhase;

  // Used by RunCall.
  void Begin(int pidfd, int peer);
  void End();
  void Enter(Phase p) {
    if (OnPhase) OnPhase(p);
  }

 private:
  std::mutex mu_;
  int pidfd_ = -1;
  int peer_ = -1;
};

// What the caller's side saw of one call.
struct CallOutcome {
  DoorRunResult Run;
  std::string Seen;          // every byte the script read off the line
  bool ReachedMenu = false;  // the first main menu arrived
  std::string WorkAtMenu;    // files in the node's work area at that menu
  bool Killed = false;
  bool HungUp = false;
  // Download.
  bool NoMail = false;
  std::string Packet;  // host path of the whole packet rz received, or ""
  // Upload.
  bool SummarySeen = false;
  std::map<std::string, int> Summary;  // "posted" and each skip reason -> count
};

// The caller's side of a call, step by step.
struct CallPlan {
  enum Kind { kDownload, kUpload, kSettings } What = kDownload;
  bool Qwk = true;             // the packet format set first (settings)
  bool UpdateLastread = true;  // download: the answer to the question
  std::string Into;            // download: rz's directory
  std::string ReplyPacket;     // upload: the packet sz sends
};

class SoakBbs {
 public:
  explicit SoakBbs(int nodes);
  bool Ready() const { return ready_; }
  const std::string& Dir() const { return bbs_.path(); }
  std::string NodeDir(int node) const;
  std::string WorkArea(int node) const;
  int Nodes() const { return nodes_; }

  // Runs one call on `node`; `control` may be killed or hung up from any
  // thread while it runs.
  CallOutcome RunCall(int node, const CallPlan& plan, CallControl& control) const;

  // owlgate-bbs check; when it is not clean, check --repair and check once
  // more. "" when clean at first, "repaired" when clean after the repair,
  // else the reports.
  std::string CheckOrRepair() const;
  // Message subject -> how many messages carry it, over GENERAL and TECH.
  std::map<std::string, int> PostedSubjects() const;
  // Files under the BBS directory that are not in `before` and not inside
  // a node's work area (WORK/NODE<n>/...) or the door's log.
  std::vector<std::string> StrayFiles(const std::vector<std::string>& before) const;
  std::vector<std::string> AllFiles() const;
  // owlgate-bbs post into `subboard`; true when it posted.
  bool Post(const std::string& subboard, const std::string& from, const std::string& subject,
            const std::string& text) const;

 private:
  TempDir bbs_;
  int nodes_;
  bool ready_ = false;
};

// What is wrong with a downloaded packet for `caller` ("" when nothing): it
// names another caller, holds an area the caller may not read, or cannot
// be unpacked. `highest` gets, per subboard name, the highest message
// number it holds.
std::string PacketProblem(const std::string& packet, const std::string& caller,
                          std::map<std::string, int32_t>* highest = nullptr);

// One QWK reply packet OWLDEMO.REP in `dir` from `caller`: `good` replies
// (subjects "<tag>-<i>", to GENERAL and TECH in turn), then `dups` of them
// again, then `unknown` replies to a conference that does not exist and
// `forged` ones from another caller. Returns the subjects of the good ones.
std::vector<std::string> MakeReplyPacket(const std::string& dir, const std::string& caller,
                                         const std::string& tag, int good, int dups, int unknown,
                                         int forged);

// Counts in the upload summary a caller saw ("posted", and the text of each
// skip reason).
std::map<std::string, int> ParseUploadSummary(const std::string& seen);

}  // namespace owlgate::testing

#endif  // OWLGATE_TESTS_SOAK_SOAK_FIXTURE_H_
