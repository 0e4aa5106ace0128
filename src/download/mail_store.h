// What the download cycle reads from and writes to the BBS's data: the
// subboard directory, one open message base at a time with the caller's
// member record, and the caller's name and rights. The door uses the BBS
// files (bbs_mail_store.h); tests hand in their own store.
#ifndef OWLGATE_DOWNLOAD_MAIL_STORE_H_
#define OWLGATE_DOWNLOAD_MAIL_STORE_H_

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace owlgate {

// The fields of a message header the packet writers use.
struct MailHeader {
  int32_t Number = 0;
  uint32_t DateKey = 0;
  uint32_t ReplyToKey = 0;     // DateKey of the message replied to (0 = none)
  uint32_t ThreadNextKey = 0;  // DateKey of the next message in thread order
  std::string From;
  std::string To;
  std::string Subject;
  uint8_t Hour = 0;
  uint8_t Minute = 0;
  uint8_t Year = 0;  // year mod 100, as stored
  uint8_t Month = 1;
  uint8_t Day = 1;
};

// What MailBase::WalkNew did.
enum class WalkResult {
  kNotWalked,  // visited nothing: the numbers are to be looked up
  kDone,       // visited every message of the range (or the visitor stopped)
  kRestart,    // visited messages tentatively, then found the walk could
               // differ from the lookups: everything is to be done again
               // through the lookups
  kResume,     // visited the messages up to `resume_after`, then met
               // something the walk cannot vouch for: the numbers above are
               // to be looked up
};

// One open message base (header part, member part, and the text part when
// asked for). Closed when destroyed.
class MailBase {
 public:
  virtual ~MailBase() = default;
  // From the BaseHeader as read at open.
  virtual int32_t MessageCount() const = 0;
  virtual int32_t LastNumber() const = 0;  // last message of the base chain
  virtual uint16_t Zone() const = 0;       // offset 103; > 0: networked
  virtual uint16_t Net() const = 0;        // offset 101
  virtual uint16_t Node() const = 0;       // offset 99
  // The caller's member record: found or not, and its lastread number.
  virtual bool FindCaller(int32_t& lastread) = 0;
  // The header of message n (false: no such message, e.g. deleted).
  virtual bool FindHeader(int32_t n, MailHeader& header) = 0;
  // The header whose DateKey is `date_key` (false: none). Does not change
  // which message ReadText reads.
  virtual bool FindHeaderByKey(uint32_t date_key, MailHeader& header) = 0;
  // The number and reply-to DateKey of that header, without its texts.
  virtual bool FindLinksByKey(uint32_t date_key, int32_t& number, uint32_t& reply_to_key) {
    MailHeader header;
    if (!FindHeaderByKey(date_key, header)) return false;
    number = header.Number;
    reply_to_key = header.ReplyToKey;
    return true;
  }
  // When the numbers (after, last] outnumber the base's header records,
  // fills `numbers` with the message numbers its header records hold in
  // that range, ascending and without repeats, and returns true: no other
  // number can be found, so looking up only these gives the same messages
  // in bounded time however far a damaged LastNumber or lastread lies from
  // the base. False: the range is narrow enough to look up number by number.
  virtual bool NumbersInRange(int32_t after, int32_t last, std::vector<int32_t>& numbers) {
    (void)after;
    (void)last;
    (void)numbers;
    return false;
  }
  // Visits the messages above `after` up to `last` in ascending number
  // itself, reading each header once, where it can show that it finds
  // exactly the messages that FindHeader (with NumbersInRange) finds one
  // number at a time. With `tentative` it may visit messages before it
  // knows and answer kRestart; without, it visits only what it vouches for.
  // The default walks nothing.
  virtual WalkResult WalkNew(int32_t after, int32_t last, bool tentative,
                             const std::function<bool(const MailHeader&)>& visit,
                             int32_t& resume_after) {
    (void)after;
    (void)last;
    (void)tentative;
    (void)visit;
    (void)resume_after;
    return WalkResult::kNotWalked;
  }
  // The text of the header visited or found last (one message's lines at a
  // time).
  virtual void ReadText(std::vector<std::string>& lines) = 0;
  // The same lines as one text, each followed by `line_end`, in `text`.
  virtual void ReadTextBytes(char line_end, std::string& text) {
    std::vector<std::string> lines;
    ReadText(lines);
    text.clear();
    for (const std::string& line : lines) text.append(line).push_back(line_end);
  }
  // Moves the caller's lastread pointer (nothing without a member record,
  // no write when unchanged).
  virtual void SetLastRead(int32_t n) = 0;
};

struct SubboardFacts {
  std::string Description;
  bool CanRead = false;  // the caller passes the read-access test
  bool CanPost = false;  // ... and the posting test
};

class MailStore {
 public:
  virtual ~MailStore() = default;
  // Reads the subboard directory (again).
  virtual void LoadSubboards() = 0;
  // The directory entry of exactly this name (a longer or different name
  // found by the directory's search does not count).
  virtual bool FindSubboardExact(std::string_view name, SubboardFacts& facts) = 0;
  // Opens a base; null when it cannot be opened.
  virtual std::unique_ptr<MailBase> Open(std::string_view name, bool with_text) = 0;
  // The caller's name from the user record.
  virtual std::string CallerName() = 0;
};

}  // namespace owlgate

#endif  // OWLGATE_DOWNLOAD_MAIL_STORE_H_
