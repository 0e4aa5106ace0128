#include "download/packet_file.h"

#include "platform/exit.h"

namespace owlgate {
namespace {

// Large enough that a packet of thousands of messages takes few system
// calls; small enough to keep the writer's memory flat.
constexpr size_t kBufferSize = 64 * 1024;

}  // namespace

PacketFile::~PacketFile() { Close(); }

void PacketFile::Create(std::string_view dos_name) {
  Close();
  if (int err = file_.Create(dos_name); err != 0) platform::RuntimeStop(err);
  buffer_.clear();
  buffer_.reserve(kBufferSize);
  size_ = 0;
}

void PacketFile::Write(Bytes bytes) {
  buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
  size_ += static_cast<int64_t>(bytes.size());
  if (buffer_.size() >= kBufferSize) Flush();
}

void PacketFile::Write(std::string_view text) {
  Write(Bytes(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

MutableBytes PacketFile::Append(size_t size) {
  // What is buffered goes first when the new bytes would not fit: the bytes
  // handed out are never flushed before the caller has filled them.
  if (buffer_.size() + size > kBufferSize) Flush();
  const size_t at = buffer_.size();
  buffer_.resize(at + size);
  size_ += static_cast<int64_t>(size);
  return MutableBytes(buffer_.data() + at, size);
}

void PacketFile::Flush() {
  if (buffer_.empty() || !file_.is_open()) return;
  if (int err = file_.Write(buffer_.data(), buffer_.size()); err != 0) platform::RuntimeStop(err);
  buffer_.clear();
}

void PacketFile::Close() {
  if (!file_.is_open()) return;
  Flush();
  file_.Close();
}

}  // namespace owlgate
