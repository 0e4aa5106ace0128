// A read-ahead window over the records of a shared file: a request for a
// record outside the window reads it together with the records after it in
// one transfer, so a walk that goes forward through the file (the base
// chain through .HDR, text chains through .MSG) costs one read per run of
// records instead of one per record.
//
// The record count is taken once, when the window is made, and again only
// when a walk meets a link beyond it (Refresh): another node may have
// appended since. Records are read as the file holds them at the time of
// the transfer; what another node writes later into a record already in
// the window is not seen. Readers use the window only for records that were
// complete before they started (the messages up to the base's last number
// as read at open), and check everything else they follow.
#ifndef OWLGATE_SHAREDFILE_RECORD_WINDOW_H_
#define OWLGATE_SHAREDFILE_RECORD_WINDOW_H_

#include <cstdint>
#include <vector>

#include "common/bytes.h"
#include "sharedfile/shared_file.h"

namespace owlgate {

class RecordWindow {
 public:
  // 64 KiB runs of 256-byte records.
  static constexpr int32_t kRunRecords = 256;

  // REQUIRES f open with a record size above 0. Allocates nothing until the
  // first Get.
  explicit RecordWindow(SharedFile& f, int32_t run_records = kRunRecords);
  RecordWindow(const RecordWindow&) = delete;
  RecordWindow& operator=(const RecordWindow&) = delete;

  // Whole records the file held when last counted.
  int32_t Records() const { return records_; }
  // Counts the records again (one size query); returns the new count.
  int32_t Refresh();
  // Whether record n is one of the counted records.
  bool Holds(int32_t n) const { return n >= 1 && n <= records_; }
  // Whether record n is in the window now (Get reads nothing for it).
  bool Buffered(int32_t n) const { return first_ != 0 && n >= first_ && n < first_ + count_; }

  // Record n, RecordSize bytes, valid until the next Get or Refresh.
  // REQUIRES Holds(n).
  Bytes Get(int32_t n);

 private:
  SharedFile& file_;
  int32_t run_;
  int32_t records_ = 0;
  int32_t first_ = 0;  // record held at buffer_[0]; 0 = nothing held
  int32_t count_ = 0;  // records held
  std::vector<uint8_t> buffer_;
};

}  // namespace owlgate

#endif  // OWLGATE_SHAREDFILE_RECORD_WINDOW_H_
