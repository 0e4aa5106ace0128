#include "msgbase/message_base.h"

#include <algorithm>
#include <array>
#include <memory>
#include <vector>

#include "bbsdata/members.h"
#include "bbsdata/subboard_list.h"
#include "common/door_context.h"
#include "msgbase/text_block.h"
#include "platform/exit.h"
#include "sharedfile/member_tree.h"

namespace owlgate {

// The bases alive in one context, for the exit hook. Shared with the bases
// (weakly), so a base that outlives its context's slots finds the list gone
// instead of dangling into it.
struct OpenBaseRegistry {
  std::vector<MessageBase*> Bases;  // in order of construction
};

namespace {

struct MessageBaseLayer {
  std::shared_ptr<OpenBaseRegistry> Registry = std::make_shared<OpenBaseRegistry>();
  bool Ready = false;  // closing exit hook installed
};

MessageBaseLayer& Layer() { return DoorContext::Current().Get<MessageBaseLayer>(); }

int64_t HashEntryPosition(HeaderKey table, int slot) {
  const int64_t base = table == HeaderKey::kNumber ? kHashTableAPosition : kHashTableBPosition;
  return base + static_cast<int64_t>(slot) * 4;
}

// Opens one part and checks that its geometry is one the codecs can use:
// headers and text blocks of exactly 256 bytes, header records after the
// hash tables, member records of at least 128 bytes (members.h keeps any
// longer tail).
bool OpenPart(SharedFile& f, std::string path, size_t record_size, int32_t min_data_offset,
              bool exact_size = true, MutableBytes following = {}, bool* following_read = nullptr) {
  f.Path = std::move(path);
  if (!OpenShared(f, exact_size ? record_size : 0, following, following_read)) return false;
  if ((exact_size ? f.RecordSize != record_size : f.RecordSize < record_size) ||
      f.DataOffset < min_data_offset) {
    CloseShared(f);
    return false;
  }
  return true;
}

}  // namespace

MessageBase::MessageBase() : registry_(Layer().Registry) {
  Layer().Registry->Bases.push_back(this);
}

MessageBase::~MessageBase() {
  CloseMessageBase(*this);
  if (const std::shared_ptr<OpenBaseRegistry> registry = registry_.lock()) {
    std::vector<MessageBase*>& bases = registry->Bases;
    bases.erase(std::remove(bases.begin(), bases.end(), this), bases.end());
  }
}

void InitMessageBaseLayer() {
  if (Layer().Ready) return;
  Layer().Ready = true;
  platform::AddExitHook([registry = std::weak_ptr<OpenBaseRegistry>(Layer().Registry)] {
    if (const std::shared_ptr<OpenBaseRegistry> live = registry.lock())
      for (MessageBase* base : live->Bases) CloseMessageBase(*base);
  });
}

bool OpenMessageBaseAt(MessageBase& b, std::string_view directory, std::string_view name,
                       int parts) {
  // Every open starts from a closed base, whatever parts it asks for, so a
  // base is never made of files of two subboards.
  CloseMessageBase(b);
  const std::string stem = std::string(directory) + std::string(name);
  b.Name = std::string(name.substr(0, kSubboardNameCapacity));
  b.Header = BaseHeader{};
  if (parts & kBasePartHeaders) {
    // The BaseHeader follows the FileHeader: both come in the open's read.
    static_assert(kBaseHeaderPosition == kFileHeaderSize);
    std::array<uint8_t, kBaseHeaderSize> base_header{};
    bool read = false;
    if (!OpenPart(b.Hdr, stem + ".HDR", kMessageHeaderSize, kHeaderDataOffset, true, base_header,
                  &read))
      return false;
    if (read)
      b.Header = DecodeBaseHeader(base_header);
    else
      ReadBaseHeader(b);
  }
  if (parts & kBasePartText) {
    if (!OpenPart(b.Msg, stem + ".MSG", kTextBlockSize, static_cast<int32_t>(kFileHeaderSize)))
      return false;
  }
  if (parts & kBasePartMembers) {
    // Records start after the TreeHeader: one placed over it would let a
    // join overwrite the tree's root and count.
    if (!OpenPart(b.Mbr, stem + ".MBR", kMemberRecordSize, kTreeDataOffset, /*exact_size=*/false))
      return false;
  }
  return true;
}

bool OpenMessageBase(MessageBase& base, std::string_view name, int parts) {
  SubboardEntry* entry = FindSubboard(name);
  if (entry == nullptr || entry->Name != name) {
    CloseMessageBase(base);
    return false;
  }
  const bool ok = OpenMessageBaseAt(base, entry->Directory, name, parts);
  if (base.Hdr.Open) {
    const BaseHeader& h = base.Header;
    entry->AccessLevel = h.AccessLevel;
    entry->AccessFlags = h.AccessFlags;
    entry->Description = h.Description;
    entry->postFlags = h.PostFlags;
  }
  return ok;
}

void CloseMessageBase(MessageBase& b) {
  if (b.Hdr.Open) CloseShared(b.Hdr);
  if (b.Msg.Open) CloseShared(b.Msg);
  if (b.Mbr.Open) CloseShared(b.Mbr);
}

void ReadBaseHeader(MessageBase& base) {
  std::array<uint8_t, kBaseHeaderSize> buf{};
  ReadBytes(base.Hdr, kBaseHeaderPosition, buf.size(), buf.data());
  base.Header = DecodeBaseHeader(buf);
}

void WriteBaseHeader(MessageBase& base) {
  std::array<uint8_t, kBaseHeaderSize> buf{};
  EncodeBaseHeader(base.Header, buf);
  WriteBytes(base.Hdr, kBaseHeaderPosition, buf.size(), buf.data());
  base.Header.Raw = buf;
}

int HashSlot(int32_t key) { return static_cast<int>(key % kHashSlots); }

int32_t ReadHashEntry(MessageBase& base, HeaderKey table, int slot) {
  if (slot < 0 || slot >= kHashSlots) return 0;
  std::array<uint8_t, 4> buf{};
  ReadBytes(base.Hdr, HashEntryPosition(table, slot), buf.size(), buf.data());
  return GetI32(buf, 0);
}

void WriteHashEntry(MessageBase& base, HeaderKey table, int slot, int32_t record) {
  if (slot < 0 || slot >= kHashSlots) return;
  std::array<uint8_t, 4> buf{};
  PutI32(buf, 0, record);
  WriteBytes(base.Hdr, HashEntryPosition(table, slot), buf.size(), buf.data());
}

void ReadHeaderRecord(MessageBase& base, int32_t r, MessageHeader& header) {
  std::array<uint8_t, kMessageHeaderSize> buf{};
  ReadRecord(base.Hdr, r, buf);
  header = DecodeMessageHeader(buf);
}

void WriteHeaderRecord(MessageBase& base, int32_t r, const MessageHeader& header) {
  std::array<uint8_t, kMessageHeaderSize> buf{};
  EncodeMessageHeader(header, buf);
  WriteRecord(base.Hdr, r, buf);
}

int32_t HeaderRecordCount(MessageBase& base) { return RecordCount(base.Hdr); }

platform::DosStatus CreateMessageBase(std::string_view directory, std::string_view name, const BaseHeader& header) {
  const std::string stem = std::string(directory) + std::string(name);
  // BaseHeader, then both hash tables, all zero: an empty base.
  std::vector<uint8_t> extra(static_cast<size_t>(kHeaderDataOffset) - kFileHeaderSize, 0);
  EncodeBaseHeader(header, MutableBytes(extra.data(), kBaseHeaderSize));
  platform::DosStatus err = CreateSharedFile(stem + ".HDR", kMessageHeaderSize, kHeaderDataOffset, extra);
  if (!err.ok()) return err;
  // Text blocks start on a block boundary; bytes 12..255 are not used.
  err = CreateSharedFile(stem + ".MSG", kTextBlockSize, static_cast<int32_t>(kTextBlockSize));
  if (!err.ok()) return err;
  return CreateMemberFile(stem + ".MBR");
}

}  // namespace owlgate
