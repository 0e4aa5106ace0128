#include "download/packet_file.h"

namespace owlgate {
namespace {

// Large enough that a packet of thousands of messages takes few system
// calls; small enough to keep the writer's memory flat.
constexpr size_t kBufferSize = 64 * 1024;

}  // namespace

PacketFile::~PacketFile() { Close(); }

void PacketFile::Create(std::string_view dos_name) {
  Close();
  dos_name_ = std::string(dos_name);
  created_ = true;
  buffer_.clear();
  size_ = 0;
  if (PacketFailed(packet_)) return;
  if (int err = file_.Create(dos_name); err != 0) {
    Fail(err);
    return;
  }
  buffer_.reserve(kBufferSize);
}

void PacketFile::Write(Bytes bytes) {
  size_ += static_cast<int64_t>(bytes.size());
  if (!file_.is_open()) return;
  buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
  if (buffer_.size() >= kBufferSize) Flush();
}

void PacketFile::Write(std::string_view text) {
  Write(Bytes(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

MutableBytes PacketFile::Append(size_t size) {
  // What is buffered goes first when the new bytes would not fit: the bytes
  // handed out are never flushed before the caller has filled them. A file
  // given up still hands out room (the caller encodes into it), which the
  // next call drops.
  if (!file_.is_open()) buffer_.clear();
  if (buffer_.size() + size > kBufferSize) Flush();
  const size_t at = buffer_.size();
  buffer_.resize(at + size);
  size_ += static_cast<int64_t>(size);
  return MutableBytes(buffer_.data() + at, size);
}

void PacketFile::Flush() {
  if (!file_.is_open()) {
    buffer_.clear();
    return;
  }
  if (buffer_.empty()) return;
  // Another packet file failed: nothing more goes to the disk.
  if (PacketFailed(packet_)) {
    Fail(0);
    return;
  }
  if (int err = file_.Write(buffer_.data(), buffer_.size()); err != 0) {
    Fail(err);
    return;
  }
  buffer_.clear();
}

void PacketFile::Fail(int code) {
  NotePacketFault(packet_, code, dos_name_);
  file_.Close();
  buffer_.clear();
  buffer_.shrink_to_fit();
}

void PacketFile::Close() {
  if (file_.is_open()) {
    Flush();
    file_.Close();
  }
  created_ = false;
}

}  // namespace owlgate
