// What a node may keep of a shared file while it holds the file's header
// lock, so that one structural update (a save, an allocation, a join)
// costs a few large reads instead of one read and one size query per
// field it touches.
//
// Every node changes a file's structure (FileHeader, free list, tree and
// hash links, base counters) and grows the file only while holding its
// header lock. So, from the moment a node takes the lock until it gives
// it back, nothing but the node itself changes those bytes or the file's
// size. The view keeps them:
//   - the file's size, asked of the host once per hold, and moved on by
//     the node's own writes;
//   - windows of the file's bytes (kWindowBytes, on a multiple of it, the
//     last one ending at the file's end), each read in one transfer the
//     first time any byte of it is wanted, and kept in step with every
//     write the node makes through the same SharedFile.
// The view is emptied when the lock is released (and on close), so
// nothing read under one hold is ever used under the next: another node
// may hold the lock in between.
//
// Writes are never held back or merged: each one still reaches the file
// at once, in the order the code makes it, so what a crash in the middle
// of an update leaves on disk is what it left without the view.
#ifndef OWLGATE_SHAREDFILE_HELD_VIEW_H_
#define OWLGATE_SHAREDFILE_HELD_VIEW_H_

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/file.h"

namespace owlgate {

class HeldView {
 public:
  // 256 records of 256 bytes: a base's BaseHeader and both hash tables lie
  // in the first window, and the last messages of a busy minute in one or
  // two more. On a network file system a read of this size costs little
  // more than the round trip that any read costs.
  static constexpr int64_t kWindowBytes = 64 * 1024;
  // Windows kept per hold at most (4 MiB); the oldest makes room.
  static constexpr size_t kMaxWindows = 64;

  // Starts a hold (the lock was just taken) / ends it (released or closed).
  void Begin();
  void End();
  bool active() const { return active_; }

  // Fills `buffer` with `count` bytes at `position` from the view, reading
  // the windows it needs through `file` first. False when the view cannot
  // answer (no hold, a range past the end of the file, a failed window
  // read): the caller then makes the transfer itself, with its own retries
  // and reports, and the view is as it was.
  bool Read(platform::DosFile& file, int64_t position, size_t count, void* buffer);
  // `count` bytes were just written at `position` through this file.
  void Wrote(int64_t position, size_t count, const void* buffer);

  // The file's size when the view knows it.
  bool KnownSize(int64_t& size) const;
  // The size just learned from the host (a size query under the lock).
  void LearnSize(int64_t size);

 private:
  struct Window {
    int64_t Start = 0;
    std::vector<uint8_t> Bytes;  // what the file held there; short at its end
  };
  // The window holding the byte at `position`, or none.
  Window* Find(int64_t position);
  // Reads the window for the byte at `position`; none when it cannot.
  Window* Fill(platform::DosFile& file, int64_t position);

  bool active_ = false;
  int64_t size_ = -1;  // -1: not known
  std::vector<Window> windows_;
};

}  // namespace owlgate

#endif  // OWLGATE_SHAREDFILE_HELD_VIEW_H_
