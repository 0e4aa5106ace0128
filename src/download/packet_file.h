// A packet file being written: created (emptied) in the work directory,
// written through a buffer, closed at the end.
//
// A file error does not stop the door: the first one (create, write or the
// last flush at close) is recorded as the fault of the packet the file
// belongs to (packet_state.h), and from then on every file of that packet
// drops what it is given and creates nothing more, so a full disk gets no
// fuller and the writer, whose walk over new messages ends at the fault,
// returns at once. The mail prompt reports the fault and empties the work
// area.
#ifndef OWLGATE_DOWNLOAD_PACKET_FILE_H_
#define OWLGATE_DOWNLOAD_PACKET_FILE_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/bytes.h"
#include "download/packet_state.h"
#include "platform/file.h"

namespace owlgate {

class PacketFile {
 public:
  // A file of `packet`, whose fault it records and heeds.
  explicit PacketFile(PacketState& packet) : packet_(packet) {}
  ~PacketFile();  // closes (writing what is buffered)
  PacketFile(const PacketFile&) = delete;
  PacketFile& operator=(const PacketFile&) = delete;

  void Create(std::string_view dos_name);
  void Write(Bytes bytes);
  void Write(std::string_view text);
  // Room for `size` more bytes at the end of the file, zero-filled, for the
  // caller to encode into in place; valid until the next call on the file.
  MutableBytes Append(size_t size);
  void Close();
  // Created, and no fault stopped the packet yet: a caller that creates
  // a file on first use asks this.
  bool is_open() const { return file_.is_open() || created_; }
  // Bytes written since Create (buffered ones included, and those dropped
  // after a fault, so the writers' size limit still ends the walk).
  int64_t size() const { return size_; }

 private:
  void Flush();
  // Records `code` as the packet's fault and lets go of the file.
  void Fail(int code);

  PacketState& packet_;
  platform::DosFile file_;
  std::string dos_name_;
  std::vector<uint8_t> buffer_;
  int64_t size_ = 0;
  // Create was called (the file may since have been given up after a fault).
  bool created_ = false;
};

}  // namespace owlgate

#endif  // OWLGATE_DOWNLOAD_PACKET_FILE_H_
