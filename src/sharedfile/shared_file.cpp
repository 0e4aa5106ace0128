// Shared record files: byte transfers that wait out sharing conflicts, the
// nested header lock and the free list.
#include "sharedfile/shared_file.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "common/door_context.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/dos_error.h"
#include "platform/exit.h"
#include "sharedfile/file_error_trap.h"
#include "sharedfile/shared_file_lock.h"

namespace owlgate {
namespace {

// A read or write that meets a locked region is tried 1 + 120 times, 9
// ticks apart (about a minute) before the door gives up.
constexpr int kTransferMaxWaits = 120;
constexpr uint32_t kRetryWaitTicks = 9;

bool IsSharingConflict(int e) {
  return e == platform::kDosAccessDenied || e == platform::kDosLockViolation;
}

void Transfer(bool write, SharedFile& f, int64_t position, size_t count, void* buffer) {
  bool first_attempt = true;
  bool synced = false;
  int waits = 0;
  for (;;) {
    int e = f.File.Seek(position);
    if (e == 0) e = write ? f.File.Write(buffer, count) : f.File.Read(buffer, count);
    if (e == 0) return;
    // Another node may be growing the file right now: try once more (this
    // retry is not counted). The handle already sees the real size.
    if (e == platform::kDosReadPastEnd && first_attempt && !synced) {
      synced = true;
      continue;
    }
    first_attempt = false;
    if (IsSharingConflict(e) && waits < kTransferMaxWaits) {
      platform::GetClock().SleepTicks(kRetryWaitTicks);
      ++waits;
      continue;
    }
    // A handle the file system gave up is named as such, whether the
    // failure unwinds to a trap or stops the door.
    if (f.File.lost()) platform::OperatorMessage(LostHandleText(f.Path));
    RaiseIfTrapped(write, e, f.Path);  // inside a trap: unwinds, nothing more written
    ReportFileError(write ? "WRITE" : "READ", e, f.Path);
    platform::Terminate(2);
  }
}

int64_t RecordPosition(const SharedFile& f, int32_t n) {
  return static_cast<int64_t>(f.DataOffset) + (static_cast<int64_t>(n) - 1) * f.RecordSize;
}

bool InRecordRange(SharedFile& f, int32_t n) { return n >= 1 && n <= RecordCount(f); }

// Appends kFreeListGrowth records to the file, chained in ascending order,
// the last one linking to the current free head; the first becomes the head.
void GrowFreeList(SharedFile& f) {
  const size_t size = f.RecordSize;
  std::vector<uint8_t> buffer(static_cast<size_t>(kFreeListGrowth) * size, 0);
  ReadFileHeader(f);
  const int32_t c = RecordCount(f);
  FileHeader h = f.Header();
  for (int i = 1; i <= kFreeListGrowth; ++i) {
    MutableBytes rec(buffer.data() + static_cast<size_t>(i - 1) * size, size);
    // A record shorter than the prefix can hold no link; it still gets its
    // free mark where it fits.
    if (size >= kRecordPrefixSize) {
      PutU8(rec, 0, kRecordStatusFree);
      PutU8(rec, 1, 0);
      PutI32(rec, kPrefixNextFreeOffset, i == kFreeListGrowth ? h.FreeHead : c + i + 1);
    } else if (size > 0) {
      PutU8(rec, 0, kRecordStatusFree);
    }
  }
  WriteBytes(f, RecordPosition(f, c + 1), buffer.size(), buffer.data());
  // The new records go to the disk before the header names them. A failed
  // commit is named like any other file error, but the save goes on: the
  // records are written and every node reads them; only whether they
  // outlive a crash of this host is unknown, and a header left naming
  // records that did not is what check --repair mends. A handle the file
  // system gave up stops the door at its next write.
  if (const int e = CommitFile(f); e != platform::kDosOk) ReportFileError("COMMIT", e, f.Path);
  h = f.Header();
  h.FreeHead = c + 1;
  f.SetHeader(h);
  WriteFileHeader(f);
}

#ifdef OWLGATE_CHECK_LOCK_ORDER
// First holds taken and not yet released, by LockOrder.
struct HeldLocks {
  std::array<int, 4> ByOrder{};
};

std::array<int, 4>& HeldByOrder() { return DoorContext::Current().Get<HeldLocks>().ByOrder; }

void CheckLockOrder(const SharedFile& f) {
  if (f.Order == LockOrder::kNone) return;
  const std::array<int, 4>& held = HeldByOrder();
  for (size_t later = static_cast<size_t>(f.Order) + 1; later < held.size(); ++later) {
    if (held[later] > 0) {
      std::fprintf(stderr,
                   "Lock order broken: %s locked while a later file of .HDR, .MSG, .MBR is held\n",
                   f.Path.c_str());
      std::abort();
    }
  }
}
#endif

void CountHold(const SharedFile& f, int change) {
#ifdef OWLGATE_CHECK_LOCK_ORDER
  HeldByOrder()[static_cast<size_t>(f.Order)] += change;
#else
  (void)f;
  (void)change;
#endif
}

}  // namespace

SharedFile::~SharedFile() {
  if (LockDepth > 0) CountHold(*this, -1);
}

FileHeader DecodeFileHeader(Bytes b) {
  std::vector<uint8_t> padded;
  b = WholeRecord(b, kFileHeaderSize, padded);
  FileHeader h;
  h.Unused = GetU16(b, kFileHeaderUnusedOffset);
  h.RecordSize = GetU16(b, kFileHeaderRecordSizeOffset);
  h.DataOffset = GetI32(b, kFileHeaderDataOffsetOffset);
  h.FreeHead = GetI32(b, kFileHeaderFreeHeadOffset);
  return h;
}

void EncodeFileHeader(const FileHeader& h, MutableBytes b) {
  PutU16(b, kFileHeaderUnusedOffset, h.Unused);
  PutU16(b, kFileHeaderRecordSizeOffset, h.RecordSize);
  PutI32(b, kFileHeaderDataOffsetOffset, h.DataOffset);
  PutI32(b, kFileHeaderFreeHeadOffset, h.FreeHead);
}

FileHeader SharedFile::Header() const { return DecodeFileHeader(HeaderBytes); }
void SharedFile::SetHeader(const FileHeader& h) { EncodeFileHeader(h, HeaderBytes); }

bool OpenShared(SharedFile& f, size_t max_record_size, MutableBytes following,
                bool* following_read) {
  if (following_read != nullptr) *following_read = false;
  f.Open = false;
  if (f.File.Open(f.Path) != 0) return false;
  f.Open = true;
  f.LockDepth = 0;
  f.Held.End();
  // A header that cannot be read (its lock not taken) must not leave the
  // geometry of whatever file this object held before: it reads as zero and
  // the open is refused below.
  f.HeaderBytes.fill(0);
  if (LockHeader(f)) {
    // The bytes after the header come in the same transfer; a file too
    // short for them, or a failed read, leaves them to the caller and the
    // header to the usual read with its retries and reports.
    bool got = false;
    if (!following.empty()) {
      std::vector<uint8_t> bytes(kFileHeaderSize + following.size());
      if (f.File.Seek(0) == platform::kDosOk &&
          f.File.Read(bytes.data(), bytes.size()) == platform::kDosOk) {
        std::copy_n(bytes.begin(), kFileHeaderSize, f.HeaderBytes.begin());
        std::copy(bytes.begin() + kFileHeaderSize, bytes.end(), following.begin());
        got = true;
      }
    }
    if (!got) Transfer(false, f, 0, kFileHeaderSize, f.HeaderBytes.data());
    if (following_read != nullptr) *following_read = got;
    UnlockHeader(f);
  }
  const FileHeader h = f.Header();
  f.RecordSize = h.RecordSize;
  f.DataOffset = h.DataOffset;
  // A record size of 0 would divide by zero in RecordCount; one larger than
  // the caller's buffer would overrun it. Neither file is usable.
  if (f.RecordSize == 0 || (max_record_size != 0 && f.RecordSize > max_record_size)) {
    CloseShared(f);
    return false;
  }
  return true;
}

bool OpenSharedBytes(SharedFile& f) {
  f.Open = false;
  if (f.File.Open(f.Path) != 0) return false;
  f.Open = true;
  f.LockDepth = 0;
  f.Held.End();
  f.RecordSize = 0;
  f.DataOffset = 0;
  return true;
}

void CloseShared(SharedFile& f) {
  if (!f.Open) return;
  if (f.LockDepth > 0) {
    f.LockDepth = 1;
    UnlockHeader(f);
  }
  f.Held.End();
  f.File.Close();
  f.Open = false;
}

bool LockHeader(SharedFile& f) {
  if (f.LockDepth > 0) {
    ++f.LockDepth;
    return true;
  }
#ifdef OWLGATE_CHECK_LOCK_ORDER
  CheckLockOrder(f);
#endif
  const uint32_t start = platform::GetClock().Ticks();
  const int e = LockRegion(RegionLock::kLock, f.File, 0, kFileHeaderSize);
  if (e != 0) {
    ReportFileError("LOCK", e, f.Path);
    ReportLockGivenUp(f.Path, e, platform::GetClock().Ticks() - start);
    return false;
  }
  f.LockDepth = 1;
  CountHold(f, 1);
  f.Held.Begin();
  return true;
}

void UnlockHeader(SharedFile& f) {
  if (f.LockDepth <= 0) return;
  if (--f.LockDepth == 0) {
    // Nothing read under this hold may be used under the next one.
    f.Held.End();
    CountHold(f, -1);
    const int e = LockRegion(RegionLock::kUnlock, f.File, 0, kFileHeaderSize);
    if (e != 0) ReportFileError("UNLOCK", e, f.Path);
  }
}

void ReadBytes(SharedFile& f, int64_t position, size_t count, void* buffer) {
  if (f.Held.Read(f.File, position, count, buffer)) return;
  Transfer(false, f, position, count, buffer);
}

void WriteBytes(SharedFile& f, int64_t position, size_t count, const void* buffer) {
  // The platform's Write takes a const buffer; Transfer shares one path.
  Transfer(true, f, position, count, const_cast<void*>(buffer));
  // Transfer returns only when every byte is written.
  f.Held.Wrote(position, count, buffer);
}

void ReadFileHeader(SharedFile& f) {
  // A hold taken only for this read (an open, a reader's glance) reads the
  // 12 bytes alone: no window is worth filling for them.
  const bool own_hold = f.LockDepth == 0;
  if (!LockHeader(f)) return;
  if (own_hold)
    Transfer(false, f, 0, kFileHeaderSize, f.HeaderBytes.data());
  else
    ReadBytes(f, 0, kFileHeaderSize, f.HeaderBytes.data());
  UnlockHeader(f);
}

void WriteFileHeader(SharedFile& f) {
  const std::array<uint8_t, kFileHeaderSize> copy = f.HeaderBytes;
  if (!LockHeader(f)) return;
  WriteBytes(f, 0, kFileHeaderSize, copy.data());
  UnlockHeader(f);
}

int32_t RecordCount(SharedFile& f) {
  if (f.RecordSize == 0) return 0;
  int64_t size = 0;
  if (!f.Held.KnownSize(size)) {
    if (f.File.Size(size) != 0) return 0;
    f.Held.LearnSize(size);
  }
  const int64_t bytes = size - f.DataOffset;
  if (bytes <= 0) return 0;
  return static_cast<int32_t>(std::min<int64_t>(bytes / f.RecordSize, INT32_MAX));
}

void ReadRecord(SharedFile& f, int32_t n, MutableBytes buffer) {
  const size_t count = std::min<size_t>(f.RecordSize, buffer.size());
  ReadBytes(f, RecordPosition(f, n), count, buffer.data());
}

void WriteRecord(SharedFile& f, int32_t n, Bytes buffer) {
  const size_t count = std::min<size_t>(f.RecordSize, buffer.size());
  WriteBytes(f, RecordPosition(f, n), count, buffer.data());
}

void ReadPrefix(SharedFile& f, int32_t n, std::array<uint8_t, kRecordPrefixSize>& prefix) {
  ReadBytes(f, RecordPosition(f, n), kRecordPrefixSize, prefix.data());
}

void WritePrefix(SharedFile& f, int32_t n, const std::array<uint8_t, kRecordPrefixSize>& prefix) {
  WriteBytes(f, RecordPosition(f, n), kRecordPrefixSize, prefix.data());
}

int32_t AllocateRecord(SharedFile& f) {
  ReadFileHeader(f);
  FileHeader h = f.Header();
  int32_t n = h.FreeHead;
  // The size is taken once: under the lock only this allocation can grow
  // the file, and it does so after both checks.
  const int32_t records = n != 0 ? RecordCount(f) : 0;
  const auto in_file = [records](int32_t r) { return r >= 1 && r <= records; };
  // A free head outside the file is damage: the list is taken as empty and
  // regrown, rather than handing out a record that does not exist.
  if (n != 0 && !in_file(n)) {
    n = 0;
    h.FreeHead = 0;
    f.SetHeader(h);
    WriteFileHeader(f);
  }
  if (n != 0) {
    std::array<uint8_t, kRecordPrefixSize> prefix{};
    ReadPrefix(f, n, prefix);
    prefix[0] = kRecordStatusInUse;
    WritePrefix(f, n, prefix);
    int32_t next = GetI32(prefix, kPrefixNextFreeOffset);
    if (next != 0 && !in_file(next)) next = 0;
    h.FreeHead = next;
    f.SetHeader(h);
    WriteFileHeader(f);
  }
  if (f.Header().FreeHead == 0) GrowFreeList(f);
  if (n == 0) {
    ReadFileHeader(f);
    h = f.Header();
    n = h.FreeHead;
    h.FreeHead = n + 1;
    f.SetHeader(h);
    WriteFileHeader(f);
  }
  return n;
}

void FreeRecord(SharedFile& f, int32_t n) {
  if (n <= 0) return;
  ReadFileHeader(f);
  FileHeader h = f.Header();
  const int32_t old = h.FreeHead;
  // The record's free mark and link are written before the head names it:
  // a process stopped in between leaves a leaked free record, where the
  // other order would leave the head on a record still holding its data,
  // whose bytes 2..5 the next allocations would follow as a link into
  // records in use.
  std::array<uint8_t, kRecordPrefixSize> prefix{};
  ReadPrefix(f, n, prefix);
  prefix[0] = kRecordStatusFree;
  PutI32(prefix, kPrefixNextFreeOffset, old);
  WritePrefix(f, n, prefix);
  h.FreeHead = n;
  f.SetHeader(h);
  WriteFileHeader(f);
}

int32_t PeekNextRecord(SharedFile& f) {
  ReadFileHeader(f);
  const int32_t head = f.Header().FreeHead;
  if (head != 0 && InRecordRange(f, head)) return head;
  return RecordCount(f) + 1;
}

platform::DosStatus CommitFile(SharedFile& f) {
  // DOS before 3.30 had no commit call; duplicating and closing the handle
  // flushed it. The host always has fdatasync.
  return f.File.Commit();
}

platform::DosStatus CreateSharedFile(std::string_view dos_name, uint16_t record_size,
                                     int32_t data_offset, Bytes extra_header) {
  const size_t total = std::max<size_t>(static_cast<size_t>(std::max(data_offset, 0)),
                                        kFileHeaderSize + extra_header.size());
  std::vector<uint8_t> bytes(total, 0);
  FileHeader h;
  h.RecordSize = record_size;
  h.DataOffset = data_offset;
  EncodeFileHeader(h, bytes);
  std::copy(extra_header.begin(), extra_header.end(), bytes.begin() + kFileHeaderSize);
  platform::DosFile file;
  int e = file.Create(dos_name);
  if (e != 0) return e;
  e = file.Write(bytes.data(), bytes.size());
  file.Close();
  return e;
}

}  // namespace owlgate
