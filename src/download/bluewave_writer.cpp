#include "download/bluewave_writer.h"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "common/text.h"
#include "door/door_config.h"
#include "door/subboard_table.h"
#include "download/download_cycle.h"
#include "download/mail_store.h"
#include "download/new_messages.h"
#include "download/packet_file.h"
#include "download/packet_progress.h"
#include "download/packet_state.h"
#include "download/reply_links.h"
#include "packet/bluewave_records.h"
#include "terminal/output.h"
#include "terminal/progress.h"

namespace owlgate {
namespace {

struct BlueWavePacket {
  explicit BlueWavePacket(PacketState& state) : Fti(state), Dat(state), Mix(state), Inf(state) {}

  PacketFile Fti;
  PacketFile Dat;
  PacketFile Mix;
  PacketFile Inf;
  std::string Caller;
  int64_t Limit = 0;
  // Bytes of message text written after the leading blank of the .DAT file.
  uint32_t DatOffset = 0;
  uint32_t FtiRecords = 0;
  bool Room = true;

  bool Full() const { return Limit > 0 && int64_t{DatOffset} > Limit; }
};

struct AreaCounts {
  uint32_t Written = 0;
  uint32_t Personal = 0;
};

// Packs the new messages of entry k into `counts`; a base that cannot be
// opened is reported and adds nothing.
void WriteBlueWaveMessages(DownloadCycle& cycle, BlueWavePacket& packet, int k,
                           AreaCounts& counts) {
  SubboardTableEntry& entry = cycle.Table.Entry(k);
  PacketState& state = cycle.Packet;
  std::unique_ptr<MailBase> base = cycle.Store.Open(entry.Name, /*with_text=*/true);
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
  const auto pack = [&](const MailHeader& header) {
    ++counts.Written;
    ++state.MessagesPacked;
    StepProgress();
    if (header.To == packet.Caller) ++counts.Personal;

    ProperStr(header.From, f.From);
    ProperStr(header.To, f.To);
    f.Subject = header.Subject;
    BlueWaveDateText(header.Day, header.Month, header.Year, header.Hour, header.Minute, f.DateText);
    f.Number = static_cast<uint16_t>(header.Number);
    const ReplyLinks links = FindReplyLinks(*base, header);
    f.ReplyTo = static_cast<uint16_t>(links.RepliedTo);
    f.ReplyAt = static_cast<uint16_t>(links.FirstReply);
    f.Zone = base->Zone();
    f.Net = base->Net();
    f.Node = base->Node();
    f.TextPosition = packet.DatOffset;

    // The lines, each ended by CR, copied into the .DAT buffer.
    base->ReadTextBytes('\r', text);
    std::copy(text.begin(), text.end(), packet.Dat.Append(text.size()).data());
    packet.DatOffset += static_cast<uint32_t>(text.size());
    f.TextLength = packet.DatOffset - f.TextPosition;
    EncodeFti(f, record);
    packet.Fti.Write(Bytes(record));
    ++packet.FtiRecords;

    if (!packet.Full()) return true;
    state.CutoffNumber = header.Number;
    state.CutoffArea = entry.Name;
    return false;  // nothing more of this area
  };
  // A packet that met a file error takes no more messages: the writer
  // returns soon and the prompt reports it.
  ForEachNewMessage(*base, lastread, base->LastNumber(),
                    [&](const MailHeader& header) { return pack(header) && !PacketFailed(state); });
}

void WriteMix(BlueWavePacket& packet, int k, const AreaCounts& counts, uint32_t first) {
  std::array<uint8_t, kMixRecordSize> record{};
  MixFields f;
  f.AreaNumber = k;
  f.Count = static_cast<uint16_t>(counts.Written);
  f.Personal = static_cast<uint16_t>(counts.Personal);
  f.FtiOffset = first * static_cast<uint32_t>(kFtiRecordSize);
  EncodeMix(f, record);
  packet.Mix.Write(Bytes(record));
}

}  // namespace

void WriteBlueWavePacket(DownloadCycle& cycle) {
  BeginPacket(cycle);
  const SubboardTable& table = cycle.Table;
  MailStore& store = cycle.Store;
  const DoorConfig& config = Config();
  const std::string base_name = cycle.WorkDir + config.PacketId;

  BlueWavePacket packet(cycle.Packet);
  packet.Caller = store.CallerName();
  packet.Limit = PacketByteLimit(cycle.Settings);
  packet.Fti.Create(base_name + ".FTI");
  packet.Dat.Create(base_name + ".DAT");
  packet.Dat.Write(std::string_view(" "));
  packet.Mix.Create(base_name + ".MIX");
  packet.Inf.Create(base_name + ".INF");

  InfHeaderFields header;
  for (size_t i = 0; i < header.ReaderFiles.size(); ++i)
    header.ReaderFiles[i] = config.ReaderFiles[i];
  header.CallerName = ProperStr(packet.Caller);
  header.SysopName = config.SysopName;
  header.BbsName = config.BbsName;
  std::vector<uint8_t> inf_header(kInfHeaderSize);
  EncodeInfHeader(header, inf_header);
  packet.Inf.Write(Bytes(inf_header));

  std::array<uint8_t, kInfAreaSize> area{};
  SubboardFacts facts;
  for (int k = 1; k <= table.Count(); ++k) {
    if (packet.Room) StepProgress();
    const SubboardTableEntry& entry = table.Entry(k);
    if (!store.FindSubboardExact(entry.Name, facts) || !entry.CanRead) continue;
    InfAreaFields f;
    f.AreaNumber = k;
    f.Tag = entry.Name;
    f.Title = facts.Description;
    f.Flags = AreaFlags(entry.Networked, facts.CanPost, entry.Joined);
    EncodeInfArea(f, area);
    packet.Inf.Write(Bytes(area));
    if (!entry.Joined) continue;

    // Every joined, readable area gets a .MIX record, with the number of
    // messages actually written (0 when none was): readers take an area
    // without one as unsubscribed, and a count the .FTI does not hold
    // would show another area's messages.
    AreaCounts counts;
    const uint32_t first = packet.FtiRecords;
    if (entry.NewCount > 0 && packet.Room) {
      WriteBlueWaveMessages(cycle, packet, k, counts);
      StepProgress();
      WriteMix(packet, k, counts, first);
      if (packet.Full()) {
        packet.Room = false;
        ShowPacketFull(cycle.Settings);
      }
    } else {
      WriteMix(packet, k, counts, first);
    }
  }
  packet.Fti.Close();
  packet.Mix.Close();
  packet.Dat.Close();
  packet.Inf.Close();
}

}  // namespace owlgate
