// A packet file being written: created (emptied) in the work directory,
// written through a buffer, closed at the end. Any file error stops the door
// through the run-time stop with the DOS error code, as every unchecked
// file error does.
#ifndef OWLGATE_DOWNLOAD_PACKET_FILE_H_
#define OWLGATE_DOWNLOAD_PACKET_FILE_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/bytes.h"
#include "platform/file.h"

namespace owlgate {

class PacketFile {
 public:
  PacketFile() = default;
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
  bool is_open() const { return file_.is_open(); }
  // Bytes written since Create (buffered ones included).
  int64_t size() const { return size_; }

 private:
  void Flush();

  platform::DosFile file_;
  std::vector<uint8_t> buffer_;
  int64_t size_ = 0;
};

}  // namespace owlgate

#endif  // OWLGATE_DOWNLOAD_PACKET_FILE_H_
