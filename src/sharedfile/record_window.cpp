/*
 * Serves records out of one buffered run, and reads a new run starting at the wanted record when
 * that lies outside it.
 */
#include "sharedfile/record_window.h"

#include <algorithm>
#include <cassert>

namespace owlgate {

RecordWindow::RecordWindow(SharedFile& f, int32_t run_records)
    : file_(f), run_(std::max<int32_t>(run_records, 1)), records_(RecordCount(f)) {}

int32_t RecordWindow::Refresh() {
  records_ = RecordCount(file_);
  // Records past a shorter count are no longer to be handed out.
  if (first_ != 0 && first_ + count_ - 1 > records_) count_ = std::max(records_ - first_ + 1, 0);
  return records_;
}

Bytes RecordWindow::Get(int32_t n) {
  assert(Holds(n));
  const size_t size = file_.RecordSize;
  if (first_ == 0 || n < first_ || n >= first_ + count_) {
    // The run stops at the last counted record: with 300 records and a run of 256, Get(200) reads
    // the 101 records from 200 to 300.
    const int32_t count = std::min<int32_t>(run_, records_ - n + 1);
    buffer_.resize(static_cast<size_t>(count) * size);
    const int64_t position = static_cast<int64_t>(file_.DataOffset) + (int64_t{n} - 1) * size;
    ReadBytes(file_, position, buffer_.size(), buffer_.data());
    first_ = n;
    count_ = count;
  }
  return Bytes(buffer_.data() + static_cast<size_t>(n - first_) * size, size);
}

}  // namespace owlgate
