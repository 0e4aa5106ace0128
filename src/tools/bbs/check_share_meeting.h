// The meeting file of `owlgate-bbs check-share`: how the two runs of the
// check, one on each host, find each other and take turns through a file
// on the share itself (no network of their own).
//
// OWLGATE.CHK in DIR, a shared file of the door's kind (a FileHeader, so
// its header lock is the lock the door takes on every BBS file), words
// little-endian u32 at these offsets, each written by one side only:
//    0  FileHeader: record size 4, data offset 68, no free list
//   16  Token      starter  a random non-zero number naming this meeting
//   20  Phase      starter  what the starter is doing (MeetingPhase)
//   24  Counter    both     the counter both sides raise under the lock
//   28  Verdict    starter  the finding bits (CheckFinding), + 1 when set
//   32  Lost       starter  locked updates the counter lost
//   36  Updates    starter  locked updates both sides made
//   40  Joined     partner  a copy of Token: the partner is there
//   44  ProbeMount partner  its lock attempt while the starter held the
//                           mount's lock, as the DOS code + 1
//   48  ProbeDoor  partner  the same while the starter held the door's lock
//   52  PartnerDone partner its counter updates + 1, once it made them all
//   56  PartnerNodes partner the node count its CONFIG.SL2 gives, + 1
//   60  Seen       partner  a copy of Token: it read the verdict
//   64  PartnerMount partner its host and mount (platform::MountIdentity):
//                           the starter's own means both are on one mount
// The starter makes the file under a temporary name and renames it into
// place, so no descriptor that created it is ever open while the partner
// can reach it (on a FUSE mount such a descriptor keeps the file in the
// page cache for every descriptor of that host), and removes it at the end.
#ifndef OWLGATE_TOOLS_BBS_CHECK_SHARE_MEETING_H_
#define OWLGATE_TOOLS_BBS_CHECK_SHARE_MEETING_H_

#include <cstdint>
#include <string>

#include "sharedfile/shared_file.h"

namespace owlgate::bbstool {

inline constexpr char kMeetingFileName[] = "OWLGATE.CHK";
inline constexpr int32_t kMeetingDataOffset = 68;

enum class MeetingWord : int64_t {
  kToken = 16,
  kPhase = 20,
  kCounter = 24,
  kVerdict = 28,
  kLost = 32,
  kUpdates = 36,
  kJoined = 40,
  kProbeMount = 44,
  kProbeDoor = 48,
  kPartnerDone = 52,
  kPartnerNodes = 56,
  kSeen = 60,
  kPartnerMount = 64,
};

// Phase values, in the order the starter goes through them.
enum MeetingPhase : uint32_t {
  kPhaseWaiting = 1,    // for the partner to join
  kPhaseMountLock = 2,  // the starter holds the header lock on the mount
  kPhaseDoorLock = 3,   // the starter holds it through the door's LockHeader
  kPhaseCounting = 4,   // both sides raise the counter under the lock
  kPhaseVerdict = 5,    // the verdict words are written
};

class Meeting {
 public:
  Meeting() : file_(LockOrder::kNone) {}
  ~Meeting();
  Meeting(const Meeting&) = delete;
  Meeting& operator=(const Meeting&) = delete;

  // Starter: makes a fresh OWLGATE.CHK in the current directory with a new
  // token and phase kPhaseWaiting, and opens it. False with `error`.
  bool Create(std::string& error);
  // Partner: opens OWLGATE.CHK when it exists and names a meeting (a
  // non-zero token). False when there is none yet.
  bool Join();
  // Whether OWLGATE.CHK still holds this meeting (a new starter replaced it
  // when not).
  bool StillThere();
  // Starter: removes OWLGATE.CHK.
  void Remove();

  // The meeting's own words must get across even on a mount that keeps
  // caches: Read opens the file afresh each time and has the host forget
  // its cached pages first (a cache of the mount itself serves at most its
  // timeout's worth of old data to a new open), and reads
  // 0 unless the file there holds this meeting's token; Write commits after
  // writing (which empties a write-behind cache).
  uint32_t Read(MeetingWord word);
  void Write(MeetingWord word, uint32_t value);
  // The counter as the door would reach it: through the open handle, with
  // the door's ReadBytes and WriteBytes and nothing more.
  uint32_t ReadThroughHandle(MeetingWord word);
  void WriteThroughHandle(MeetingWord word, uint32_t value);
  uint32_t token() const { return token_; }
  SharedFile& file() { return file_; }

 private:
  SharedFile file_;
  uint32_t token_ = 0;
};

}  // namespace owlgate::bbstool

#endif  // OWLGATE_TOOLS_BBS_CHECK_SHARE_MEETING_H_
