#include "download/qwk_writer.h"

#include <algorithm>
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
#include "packet/qwk_block.h"
#include "platform/clock.h"
#include "terminal/progress.h"

namespace owlgate {
namespace {

constexpr std::string_view kCrLf = "\r\n";
constexpr std::string_view kDoorVersion = "1.00";

struct QwkPacket {
  explicit QwkPacket(PacketState& state) : Messages(state), Personal(state) {}

  PacketFile Messages;
  PacketFile Personal;
  std::string Caller;
  int64_t Limit = 0;
  bool Room = true;

  int64_t Blocks() const { return Messages.size() / static_cast<int64_t>(kQwkBlockSize); }
  bool Full() const { return Limit > 0 && Blocks() * static_cast<int64_t>(kQwkBlockSize) > Limit; }
};

// The message's own date and time (its header), as MM-DD-YY and HH:MM.
// Written into `out` (kept by the caller, so no allocation per message).
// A field above 99 keeps all its digits, as TwoDigits gives them.
void PutTwoDigits(std::string& out, int v) {
  if (v >= 0 && v < 100) {
    out.push_back(static_cast<char>('0' + v / 10));
    out.push_back(static_cast<char>('0' + v % 10));
  } else {
    out.append(TwoDigits(v));
  }
}

void MessageDate(const MailHeader& header, std::string& out) {
  out.clear();
  PutTwoDigits(out, header.Month);
  out.push_back('-');
  PutTwoDigits(out, header.Day);
  out.push_back('-');
  PutTwoDigits(out, header.Year % 100);
}

void MessageTime(const MailHeader& header, std::string& out) {
  out.clear();
  PutTwoDigits(out, header.Hour);
  out.push_back(':');
  PutTwoDigits(out, header.Minute);
}

// One listed conference of CONTROL.DAT, as TOREADER.EXT describes it.
struct ListedConference {
  int32_t Number = 0;
  bool Joined = false;
  bool CanPost = false;
};

// TOREADER.EXT: its presence makes the packet one of the extended format.
// "AREA <n> <flags>": a = joined, O = public only (no base of this door
// holds private messages, so the reader offers no private reply), R = the
// caller may read but not post.
std::string ToReaderText(const std::vector<ListedConference>& listed) {
  std::string text;
  for (const ListedConference& c : listed) {
    std::string flags = c.Joined ? "a" : "";
    flags += "O";
    if (!c.CanPost) flags += "R";
    text.append("AREA ").append(std::to_string(c.Number)).append(" ").append(flags).append(kCrLf);
  }
  return text;
}

// DOOR.ID: who made the packet (the first three lines are read by
// position), and the control replies this door takes: a reply To OWLGATE
// with the subject ADD or DROP joins or leaves its conference.
std::string DoorIdText(const DoorConfig& config) {
  std::string text;
  for (const std::string& line :
       {std::string("DOOR = Owlgate"), "VERSION = " + std::string(kDoorVersion),
        "SYSTEM = " + config.BbsName, std::string("CONTROLNAME = OWLGATE"),
        std::string("CONTROLTYPE = ADD"), std::string("CONTROLTYPE = DROP")})
    text.append(line).append(kCrLf);
  return text;
}

void WriteTextFile(PacketState& state, const std::string& dos_name, std::string_view text) {
  PacketFile file(state);
  file.Create(dos_name);
  file.Write(text);
  file.Close();
}

void WriteQwkConference(DownloadCycle& cycle, QwkPacket& packet, uint8_t c, int k) {
  SubboardTableEntry& entry = cycle.Table.Entry(k);
  PacketState& state = cycle.Packet;
  PacketFile index(state);
  index.Create(cycle.WorkDir + ThreeDigits(c) + ".NDX");
  std::unique_ptr<MailBase> base = cycle.Store.Open(entry.Name, /*with_text=*/true);
  if (!base) return;  // an empty index file, silently

  entry.Packed = true;
  entry.PackedLastNumber = base->LastNumber();
  int32_t lastread = 0;
  // The member record went away since the scan (left on another node):
  // nothing of this conference is packed.
  if (!base->FindCaller(lastread)) return;
  // Kept across messages: their strings keep their buffers.
  std::string text;
  std::string header_text;
  QwkHeaderFields fields;
  const auto pack = [&](const MailHeader& header) {
    StepProgress();
    ++state.MessagesPacked;
    const int32_t block_number = static_cast<int32_t>(packet.Blocks() + 1);
    const bool personal = header.To == packet.Caller;
    if (personal && !packet.Personal.is_open())
      packet.Personal.Create(cycle.WorkDir + "PERSONAL.NDX");

    // The lines, each ended by E3h, after the header lines when the header
    // fields do not show the names and subject truly. Every packet of this
    // writer announces the extended format (TOREADER.EXT), whose readers
    // take those lines as the message's own; the header block itself stays
    // the upper-cased 25 characters plain readers show.
    base->ReadTextBytes(static_cast<char>(kQwkLineEnd), text);
    header_text.clear();
    for (const std::string& line : QwkHeaderLines(header.From, header.To, header.Subject))
      header_text.append(line).push_back(static_cast<char>(kQwkLineEnd));
    fields.Number = header.Number;
    MessageDate(header, fields.Date);
    MessageTime(header, fields.Time);
    fields.To = header.To;
    fields.From = header.From;
    fields.Subject = header.Subject;
    fields.Reference = FindReplyLinks(*base, header).RepliedTo;
    fields.BlockCount = QwkBlockCount(header_text.size() + text.size());
    fields.Conference = c;
    // The header block and the text blocks, encoded in place in the
    // packet file's buffer, which comes zero-filled: the last block's rest
    // stays zero.
    const MutableBytes blocks =
        packet.Messages.Append(static_cast<size_t>(fields.BlockCount) * kQwkBlockSize);
    EncodeQwkHeader(fields, blocks.first(kQwkBlockSize));
    uint8_t* out = blocks.data() + kQwkBlockSize;
    out = std::copy(header_text.begin(), header_text.end(), out);
    std::copy(text.begin(), text.end(), out);

    const auto record = QwkIndexRecord(block_number, c);
    index.Write(Bytes(record));
    if (personal) packet.Personal.Write(Bytes(record));
    if (!packet.Full()) return true;
    // The rest of this conference is treated as absent.
    state.CutoffNumber = header.Number;
    state.CutoffArea = entry.Name;
    return false;
  };
  // A packet that met a file error takes no more messages: the writer
  // returns soon and the prompt reports it.
  ForEachNewMessage(*base, lastread, base->LastNumber(),
                    [&](const MailHeader& header) { return pack(header) && !PacketFailed(state); });
}

}  // namespace

void WriteQwkPacket(DownloadCycle& cycle) {
  BeginPacket(cycle);
  const SubboardTable& table = cycle.Table;
  MailStore& store = cycle.Store;
  const DoorConfig& config = Config();
  const std::string& work = cycle.WorkDir;

  QwkPacket packet(cycle.Packet);
  packet.Caller = store.CallerName();
  packet.Limit = PacketByteLimit(cycle.Settings);
  packet.Messages.Create(work + "MESSAGES.DAT");
  packet.Messages.Write(Bytes(QwkBannerBlock()));

  // First pass: which entries are conferences (found under exactly their
  // name) and how many of them are listed (CanRead).
  std::vector<bool> found(static_cast<size_t>(table.Count()) + 1, false);
  std::vector<bool> can_post(static_cast<size_t>(table.Count()) + 1, false);
  int32_t listed = 0;
  SubboardFacts facts;
  for (int k = 1; k <= table.Count(); ++k) {
    found[static_cast<size_t>(k)] = store.FindSubboardExact(table.Entry(k).Name, facts);
    can_post[static_cast<size_t>(k)] = facts.CanPost;
    if (found[static_cast<size_t>(k)] && table.Entry(k).CanRead) ++listed;
  }
  std::vector<ListedConference> conferences;

  const platform::DosDateTime now = platform::GetClock().Now();
  std::string control;
  for (std::string_view line :
       {std::string_view(config.BbsName), std::string_view("Searchlight, VEZIruv"),
        std::string_view("000-000-0000")}) {
    control.append(line).append(kCrLf);
  }
  control.append(UpperStr(config.SysopName)).append(", Sysop").append(kCrLf);
  control.append("00000,").append(config.PacketId).append(kCrLf);
  control
      .append(TwoDigits(now.Month) + "-" + TwoDigits(now.Day) + "-" + std::to_string(now.Year) +
              "," + TwoDigits(now.Hour) + ":" + TwoDigits(now.Minute) + ":" + TwoDigits(now.Second))
      .append(kCrLf);
  control.append(UpperStr(packet.Caller)).append(kCrLf);
  control.append(kCrLf).append("0").append(kCrLf).append("0").append(kCrLf);
  control.append(std::to_string(listed - 1)).append(kCrLf);

  int32_t c = 0;
  for (int k = 1; k <= table.Count(); ++k) {
    if (packet.Room) StepProgress();
    if (!found[static_cast<size_t>(k)]) continue;
    ++c;
    const SubboardTableEntry& entry = table.Entry(k);
    if (!entry.CanRead) continue;
    control.append(std::to_string(c)).append(kCrLf).append(entry.Name).append(kCrLf);
    conferences.push_back({c, entry.Joined, can_post[static_cast<size_t>(k)]});
    if (entry.Joined && entry.NewCount > 0 && packet.Room) {
      // The conference number travels as one byte: above 255 it wraps.
      WriteQwkConference(cycle, packet, static_cast<uint8_t>(c), k);
      if (packet.Full()) {
        packet.Room = false;
        ShowPacketFull(cycle.Settings);
      }
    }
  }
  for (std::string_view line : {"WELCOME", "NEWS", "GOODBYE", "0"})
    control.append(line).append(kCrLf);

  packet.Personal.Close();
  PacketFile control_file(cycle.Packet);
  control_file.Create(work + "CONTROL.DAT");
  control_file.Write(control);
  control_file.Close();
  WriteTextFile(cycle.Packet, work + "TOREADER.EXT", ToReaderText(conferences));
  WriteTextFile(cycle.Packet, work + "DOOR.ID", DoorIdText(config));
  packet.Messages.Close();
}

}  // namespace owlgate
