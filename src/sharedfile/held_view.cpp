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

HeldView::Window* HeldView::Find(int64_t start) {
  for (Window& w : windows_)
    if (w.Start == start) return &w;
  return nullptr;
}

HeldView::Window* HeldView::Fill(platform::DosFile& file, int64_t start) {
  // The size first (the hold's one size query, which its record counts use
  // too), so the window is read to the file's end and no further: a read
  // that came up short would take a second call to prove the end.
  if (size_ < 0) {
    int64_t size = 0;
    if (file.Size(size) != platform::kDosOk) return nullptr;
    size_ = size;
  }
  if (start >= size_) return nullptr;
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
  const int64_t first = position / kWindowBytes * kWindowBytes;
  for (int64_t start = first; start < end; start += kWindowBytes)
    if (Find(start) == nullptr && Fill(file, start) == nullptr) return false;
  // Checked whole before anything is copied; a window that made room for a
  // later one is gone and the range is then not answered.
  for (int64_t start = first; start < end; start += kWindowBytes) {
    const Window* w = Find(start);
    if (w == nullptr ||
        start + static_cast<int64_t>(w->Bytes.size()) < std::min(end, start + kWindowBytes))
      return false;  // evicted, or the file ends before the range does
  }
  auto* out = static_cast<uint8_t*>(buffer);
  for (int64_t start = first; start < end; start += kWindowBytes) {
    const Window* w = Find(start);
    const int64_t from = std::max(position, start);
    const int64_t to = std::min(end, start + kWindowBytes);
    std::memcpy(out + (from - position), w->Bytes.data() + (from - start),
                static_cast<size_t>(to - from));
  }
  return true;
}

void HeldView::Wrote(int64_t position, size_t count, const void* buffer) {
  if (!active_ || count == 0) return;
  const int64_t end = position + static_cast<int64_t>(count);
  if (size_ >= 0) size_ = std::max(size_, end);
  const auto* in = static_cast<const uint8_t*>(buffer);
  for (auto it = windows_.begin(); it != windows_.end();) {
    Window& w = *it;
    const int64_t w_end = w.Start + kWindowBytes;
    const int64_t from = std::max(position, w.Start);
    const int64_t to = std::min(end, w_end);
    if (from >= to) {
      ++it;
      continue;
    }
    const int64_t held_end = w.Start + static_cast<int64_t>(w.Bytes.size());
    if (from > held_end) {
      // A gap between what the window holds and what was written: its
      // bytes were not seen, so the window goes.
      it = windows_.erase(it);
      continue;
    }
    if (to > held_end) w.Bytes.resize(static_cast<size_t>(to - w.Start));
    std::memcpy(w.Bytes.data() + (from - w.Start), in + (from - position),
                static_cast<size_t>(to - from));
    ++it;
  }
}

}  // namespace owlgate
