#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "common/text.h"
#include "door/door_config.h"
#include "door/subboard_table.h"
#include "download/mail_store.h"
#include "download/packet_file.h"
#include "download/packet_progress.h"
#include "download/packet_state.h"
#include "download/packet_writers.h"
#include "download/reply_links.h"
#include "packet/bluewave_records.h"
#include "terminal/output.h"
#include "transfer/progress.h"

namespace owlgate {
namespace {

struct BlueWavePacket {
  PacketFile fti;
  PacketFile dat;
  PacketFile mix;
  PacketFile inf;
  std::string caller;
  int64_t limit = 0;
  // Bytes of message text written after the leading blank of the .DAT file.
  uint32_t dat_offset = 0;
  uint32_t fti_records = 0;
  bool room = true;

  bool Full() const { return limit > 0 && int64_t{dat_offset} > limit; }
};

struct AreaCounts {
  uint32_t written = 0;
  uint32_t personal = 0;
};

// Packs the new messages of entry k into `counts`; a base that cannot be
// opened is reported and adds nothing.
void WriteBlueWaveMessages(BlueWavePacket& packet, int k, AreaCounts& counts) {
  SubboardTableEntry& entry = Table().Entry(k);
  std::unique_ptr<MailBase> base = Store().Open(entry.Name, /*with_text=*/true);
  if (!base) {
    PrintLine("Unable to Open " + entry.Name);
    return;
  }
  entry.Packed = true;
  entry.PackedLastNumber = base->LastNumber();
  int32_t lastread = 0;
  // The member record went away since the scan: nothing to pack here.
  if (!base->FindCaller(lastread)) return;

  std::string text;  // kept: its buffer is reused
  std::array<uint8_t, kFtiRecordSize> record{};
  FtiFields f;  // every field set for each message; kept for its strings' buffers
  ForEachNewMessage(*base, lastread, base->LastNumber(), [&](const MailHeader& header) {
    ++counts.written;
    ++Packet().MessagesPacked;
    StepProgress();
    if (header.to == packet.caller) ++counts.personal;

    ProperStr(header.from, f.from);
    ProperStr(header.to, f.to);
    f.subject = header.subject;
    BlueWaveDateText(header.day, header.month, header.year, header.hour, header.minute,
                     f.date_text);
    f.number = static_cast<uint16_t>(header.number);
    const ReplyLinks links = FindReplyLinks(*base, header);
    f.reply_to = static_cast<uint16_t>(links.replied_to);
    f.reply_at = static_cast<uint16_t>(links.first_reply);
    f.zone = base->Zone();
    f.net = base->Net();
    f.node = base->Node();
    f.text_position = packet.dat_offset;

    // The lines, each ended by CR, copied into the .DAT buffer.
    base->ReadTextBytes('\r', text);
    std::copy(text.begin(), text.end(), packet.dat.Append(text.size()).data());
    packet.dat_offset += static_cast<uint32_t>(text.size());
    f.text_length = packet.dat_offset - f.text_position;
    EncodeFti(f, record);
    packet.fti.Write(Bytes(record));
    ++packet.fti_records;

    if (!packet.Full()) return true;
    Packet().CutoffNumber = header.number;
    Packet().CutoffArea = entry.Name;
    return false;  // nothing more of this area
  });
}

void WriteMix(BlueWavePacket& packet, int k, const AreaCounts& counts, uint32_t first) {
  std::array<uint8_t, kMixRecordSize> record{};
  MixFields f;
  f.area_number = k;
  f.count = static_cast<uint16_t>(counts.written);
  f.personal = static_cast<uint16_t>(counts.personal);
  f.fti_offset = first * static_cast<uint32_t>(kFtiRecordSize);
  EncodeMix(f, record);
  packet.mix.Write(Bytes(record));
}

}  // namespace

void WriteBlueWavePacket() {
  BeginPacket();
  SubboardTable& table = Table();
  MailStore& store = Store();
  const DoorConfig& config = Config();
  const std::string base_name = config.WorkDir + config.PacketId;

  BlueWavePacket packet;
  packet.caller = store.CallerName();
  packet.limit = PacketByteLimit();
  packet.fti.Create(base_name + ".FTI");
  packet.dat.Create(base_name + ".DAT");
  packet.dat.Write(std::string_view(" "));
  packet.mix.Create(base_name + ".MIX");
  packet.inf.Create(base_name + ".INF");

  InfHeaderFields header;
  for (size_t i = 0; i < header.reader_files.size(); ++i)
    header.reader_files[i] = config.ReaderFiles[i];
  header.caller_name = ProperStr(packet.caller);
  header.sysop_name = config.SysopName;
  header.bbs_name = config.BbsName;
  std::vector<uint8_t> inf_header(kInfHeaderSize);
  EncodeInfHeader(header, inf_header);
  packet.inf.Write(Bytes(inf_header));

  std::array<uint8_t, kInfAreaSize> area{};
  SubboardFacts facts;
  for (int k = 1; k <= table.Count(); ++k) {
    if (packet.room) StepProgress();
    const SubboardTableEntry& entry = table.Entry(k);
    if (!store.FindSubboardExact(entry.Name, facts) || !entry.CanRead) continue;
    InfAreaFields f;
    f.area_number = k;
    f.tag = entry.Name;
    f.title = facts.description;
    f.flags = AreaFlags(entry.Networked, facts.can_post, entry.Joined);
    EncodeInfArea(f, area);
    packet.inf.Write(Bytes(area));
    if (!entry.Joined) continue;

    // Every joined, readable area gets a .MIX record, with the number of
    // messages actually written (0 when none was): readers take an area
    // without one as unsubscribed, and a count the .FTI does not hold
    // would show another area's messages.
    AreaCounts counts;
    const uint32_t first = packet.fti_records;
    if (entry.NewCount > 0 && packet.room) {
      WriteBlueWaveMessages(packet, k, counts);
      StepProgress();
      WriteMix(packet, k, counts, first);
      if (packet.Full()) {
        packet.room = false;
        ShowPacketFull();
      }
    } else {
      WriteMix(packet, k, counts, first);
    }
  }
  packet.fti.Close();
  packet.mix.Close();
  packet.dat.Close();
  packet.inf.Close();
}

}  // namespace owlgate
