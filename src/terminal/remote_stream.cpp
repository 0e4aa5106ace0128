// The link's two character streams, with a one-byte buffer each way.
#include "terminal/remote_stream.h"

#include <istream>
#include <ostream>
#include <streambuf>

#include "common/door_context.h"
#include "platform/wait.h"
#include "terminal/remote_link.h"

namespace owlgate {
namespace {

// How often a read waiting for the caller looks at the carrier (ms).
constexpr int kCarrierPollMs = 100;

class RemoteBuf : public std::streambuf {
 protected:
  int_type underflow() override {
    while (!CharReady()) {
      if (!LinkPresent() || !CarrierPresent()) return traits_type::eof();
      platform::WaitForInput(-1, LinkFd(), kCarrierPollMs);
    }
    byte_ = static_cast<char>(ReadChar());
    setg(&byte_, &byte_, &byte_ + 1);
    return traits_type::to_int_type(byte_);
  }

  int_type overflow(int_type ch) override {
    if (!traits_type::eq_int_type(ch, traits_type::eof()))
      WriteChar(static_cast<uint8_t>(traits_type::to_char_type(ch)));
    return traits_type::not_eof(ch);
  }

 private:
  char byte_ = 0;
};

// The streams keep their own state (end-of-file and failure bits), so they
// live in the context with their buffer.
struct RemoteStreams {
  RemoteBuf Buf;
  std::istream In{&Buf};
  std::ostream Out{&Buf};
};

RemoteStreams& Streams() { return DoorContext::Current().Get<RemoteStreams>(); }

}  // namespace

std::istream& RemoteInput() { return Streams().In; }

std::ostream& RemoteOutput() { return Streams().Out; }

}  // namespace owlgate
