// Record files shared with the BBS and the other nodes.
//
// Every keyed BBS file (USER.SL2, SUBBOARD.SL2, a subboard's .HDR, .MSG and
// .MBR) starts with a 12-byte FileHeader:
//    0  u16  not used by the door; preserved on rewrite
//    2  u16  record size in bytes
//    4  i32  data offset: byte position of record 1
//    8  i32  first free record (0 = free list empty)
// Record n (n >= 1) occupies record-size bytes at DataOffset + (n-1)*size.
// Bytes 12 .. DataOffset-1 belong to the file type (tree header, base header).
//
// Record prefix convention: byte 0 is the status byte (0xFF = free); a free
// record holds the next free record number at bytes 2..5 (0 ends the list).
//
// Cross-node mutual exclusion is one region lock on bytes 0..11, nested per
// SharedFile object (LockDepth). Lock order when several are held: .HDR,
// then .MSG, then .MBR. Structural changes (free list, tree links, hash
// chains, base counters) are made only while holding it; AllocateRecord and
// FreeRecord REQUIRE the caller to hold LockHeader around the whole update.
//
// Errors: a read or write that still fails after its retries prints
// "READ Error <code> on file <path>" (or WRITE) to standard error and stops
// the program with exit code 2 (exit hooks run), except inside a
// SharedFileErrorTrap, where it unwinds to the trap's owner instead
// (file_error_trap.h). A lock that cannot be taken
// prints "LOCK Error <code> on file <path>" and the operation that wanted it
// is skipped.
#ifndef OWLGATE_SHAREDFILE_SHARED_FILE_H_
#define OWLGATE_SHAREDFILE_SHARED_FILE_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/bytes.h"
#include "platform/file.h"
#include "sharedfile/held_view.h"

namespace owlgate {

inline constexpr size_t kFileHeaderSize = 12;
inline constexpr size_t kFileHeaderUnusedOffset = 0;
inline constexpr size_t kFileHeaderRecordSizeOffset = 2;
inline constexpr size_t kFileHeaderDataOffsetOffset = 4;
inline constexpr size_t kFileHeaderFreeHeadOffset = 8;

inline constexpr uint8_t kRecordStatusInUse = 0x00;
inline constexpr uint8_t kRecordStatusFree = 0xFF;
inline constexpr size_t kRecordPrefixSize = 6;  // status, spare byte, next-free link
inline constexpr size_t kPrefixNextFreeOffset = 2;
// Records added to the free list each time it runs dry.
inline constexpr int kFreeListGrowth = 16;

struct FileHeader {
  uint16_t Unused = 0;
  uint16_t RecordSize = 0;
  int32_t DataOffset = 0;
  int32_t FreeHead = 0;
};

// Fewer than kFileHeaderSize bytes read as if zero-padded to it.
FileHeader DecodeFileHeader(Bytes bytes);
// REQUIRES: bytes.size() >= kFileHeaderSize.
void EncodeFileHeader(const FileHeader& header, MutableBytes bytes);

// Where a file stands in the order a base's header locks are taken: a
// node holding a later one never waits for an earlier one, so two nodes
// never wait on each other. Files outside a message base have no place.
enum class LockOrder : uint8_t { kNone = 0, kHdr = 1, kMsg = 2, kMbr = 3 };

struct SharedFile {
  std::string Path;        // DOS name assigned by the owner
  platform::DosFile File;  // the handle (open while `Open`)
  bool Open = false;
  int16_t LockDepth = 0;                               // nesting of LockHeader; 0 = not locked
  LockOrder Order = LockOrder::kNone;                  // fixed by the owner
  uint16_t RecordSize = 0;                             // from the header at open
  int32_t DataOffset = 0;                              // from the header at open
  std::array<uint8_t, kFileHeaderSize> HeaderBytes{};  // last FileHeader read or written
  // What the header lock keeps stable, while it is held (held_view.h):
  // reads and size queries under the lock are answered from it.
  HeldView Held;

  SharedFile() = default;
  explicit SharedFile(std::string dos_name) : Path(std::move(dos_name)) {}
  explicit SharedFile(LockOrder order) : Order(order) {}
  ~SharedFile();  // a lock still held leaves the order check's count
  SharedFile(const SharedFile&) = delete;
  SharedFile& operator=(const SharedFile&) = delete;

  // The decoded view of `HeaderBytes`.
  FileHeader Header() const;
  void SetHeader(const FileHeader& h);
};

// Opens f.Path and loads RecordSize and DataOffset from its header. False
// (and f stays closed) when the open fails, or when the header gives a
// record size the door cannot use: 0 (also when the header could not be
// read because its lock was not granted), or above `max_record_size` (the
// caller's record buffer; 0 = no limit).
// With `following`, the bytes right after the FileHeader (a base's
// BaseHeader) are read too, in the same transfer under the same hold;
// `*following_read` says whether they were (not for a file too short for
// them: the caller then reads them itself).
[[nodiscard]] bool OpenShared(SharedFile& f, size_t max_record_size = 0,
                              MutableBytes following = {}, bool* following_read = nullptr);
// Opens f.Path as a plain byte file (no FileHeader; NODES.SL2). ReadBytes and
// WriteBytes work on it; record operations do not.
[[nodiscard]] bool OpenSharedBytes(SharedFile& f);
// Releases any header lock (whatever the nesting) and closes. Safe when closed.
void CloseShared(SharedFile& f);

// In a build with OWLGATE_CHECK_LOCK_ORDER (the test build), taking the
// first hold of a file of a base while a later file in LockOrder is held
// stops the program (abort) with a line naming the file.
[[nodiscard]] bool LockHeader(SharedFile& f);
void UnlockHeader(SharedFile& f);

// Exactly `count` bytes at `position`, retried on sharing conflicts (5, 33)
// and once after a size synchronisation on a first read past end (100).
// Fatal (exit code 2) when it still fails. While the header lock is held,
// reads come from the held view, which reads the file in large windows.
void ReadBytes(SharedFile& f, int64_t position, size_t count, void* buffer);
void WriteBytes(SharedFile& f, int64_t position, size_t count, const void* buffer);

// Bytes 0..11 into / from f.HeaderBytes, under the header lock; when the lock
// fails f.HeaderBytes keeps its content / nothing is written.
void ReadFileHeader(SharedFile& f);
void WriteFileHeader(SharedFile& f);

// Whole records after the data offset (0 when the file is shorter). Under
// the header lock the size is asked of the host once per hold.
int32_t RecordCount(SharedFile& f);
// A link a walk may follow: it names one of the file's `records` records.
// A damaged link (0 or less, past the end) is not followed, so the walk
// ends there as at a 0 link; walks also stop after one step per record,
// which ends any loop.
inline bool Followable(int32_t r, int32_t records) { return r >= 1 && r <= records; }

// One whole record (RecordSize bytes), or only the buffer's own size when
// it is smaller (OpenShared's max_record_size keeps fixed buffers large
// enough for the whole record).
void ReadRecord(SharedFile& f, int32_t n, MutableBytes buffer);
void WriteRecord(SharedFile& f, int32_t n, Bytes buffer);
// The first 6 bytes of record n.
void ReadPrefix(SharedFile& f, int32_t n, std::array<uint8_t, kRecordPrefixSize>& prefix);
void WritePrefix(SharedFile& f, int32_t n, const std::array<uint8_t, kRecordPrefixSize>& prefix);

// Free-list management. REQUIRES the caller holds LockHeader(f).
int32_t AllocateRecord(SharedFile& f);
void FreeRecord(SharedFile& f, int32_t n);
// The number the next AllocateRecord will return.
int32_t PeekNextRecord(SharedFile& f);

// fdatasync of f's handle: the bytes written so far reach the disk.
// Returns the DOS error code (0: committed; 6: a handle the file system
// gave up). Unlike ReadBytes and WriteBytes it never stops the program:
// the caller decides what a failed commit means for its data.
platform::DosStatus CommitFile(SharedFile& f);

// Creates (or truncates) a shared record file: a FileHeader with the given
// geometry and an empty free list, then `extra_header` bytes at offset 12,
// zero-filled up to data_offset. No records. Returns a DOS error code.
// REQUIRES data_offset >= 12 + extra_header.size().
platform::DosStatus CreateSharedFile(std::string_view dos_name, uint16_t record_size,
                                     int32_t data_offset, Bytes extra_header = {});

}  // namespace owlgate

#endif  // OWLGATE_SHAREDFILE_SHARED_FILE_H_
