#include "sharedfile/held_view.h"

#include <algorithm>
#include <cstring>

#include "platform/dos_error.h"

namespace owlgate {

void HeldView::Begin() {
  End();
  active_ = true;
}

void HeldView::End() {
  active_ = false;
  size_ = -1;
  windows_.clear();
}

bool HeldView::KnownSize(int64_t& size) const {
  if (!active_ || size_ < 0) return false;
  size = size_;
  return true;
}

void HeldView::LearnSize(int64_t size) {
  if (active_) size_ = size;
}

HeldView::Window* HeldView::Find(int64_t position) {
  for (Window& w : windows_)
    if (position >= w.Start && position < w.Start + static_cast<int64_t>(w.Bytes.size())) return &w;
  return nullptr;
}

HeldView::Window* HeldView::Fill(platform::DosFile& file, int64_t position) {
  // The size first (the hold's one size query, which its record counts use
  // too), so the window is read to the file's end and no further: a read
  // that came up short would take a second call to prove the end.
  if (size_ < 0) {
    int64_t size = 0;
    if (file.Size(size) != platform::kDosOk) return nullptr;
    size_ = size;
  }
  if (position >= size_) return nullptr;
  // Windows lie on their size, except the last, which ends at the file's
  // end: the newest records, which an update touches most, come together.
  int64_t start = position / kWindowBytes * kWindowBytes;
  if (start + kWindowBytes > size_) start = std::max<int64_t>(0, size_ - kWindowBytes);
  std::vector<uint8_t> bytes(static_cast<size_t>(std::min(kWindowBytes, size_ - start)));
  int e = file.Seek(start);
  if (e == platform::kDosOk) e = file.Read(bytes.data(), bytes.size());
  if (e != platform::kDosOk) return nullptr;
  if (windows_.size() >= kMaxWindows) windows_.erase(windows_.begin());
  windows_.push_back({start, std::move(bytes)});
  return &windows_.back();
}

bool HeldView::Read(platform::DosFile& file, int64_t position, size_t count, void* buffer) {
  if (!active_ || position < 0) return false;
  const int64_t end = position + static_cast<int64_t>(count);
  if (size_ >= 0 && end > size_) return false;
  // Piece by piece from the windows that hold them; a piece that cannot be
  // had makes the caller read the whole range itself (it overwrites what
  // was copied here).
  auto* out = static_cast<uint8_t*>(buffer);
  for (int64_t at = position; at < end;) {
    const Window* w = Find(at);
    if (w == nullptr) w = Fill(file, at);
    if (w == nullptr) return false;
    const int64_t to = std::min(end, w->Start + static_cast<int64_t>(w->Bytes.size()));
    std::memcpy(out + (at - position), w->Bytes.data() + (at - w->Start),
                static_cast<size_t>(to - at));
    at = to;
  }
  return true;
}

void HeldView::Wrote(int64_t position, size_t count, const void* buffer) {
  if (!active_ || count == 0) return;
  const int64_t end = position + static_cast<int64_t>(count);
  if (size_ >= 0) size_ = std::max(size_, end);
  const auto* in = static_cast<const uint8_t*>(buffer);
  for (Window& w : windows_) {
    const int64_t held_end = w.Start + static_cast<int64_t>(w.Bytes.size());
    // A write that meets the window, or begins right at its end (as the
    // file grows), is kept in it: every byte it then holds is known.
    if (end <= w.Start || position > held_end) continue;
    const int64_t from = std::max(position, w.Start);
    if (end > held_end) w.Bytes.resize(static_cast<size_t>(end - w.Start));
    std::memcpy(w.Bytes.data() + (from - w.Start), in + (from - position),
                static_cast<size_t>(end - from));
  }
}

}  // namespace owlgate
