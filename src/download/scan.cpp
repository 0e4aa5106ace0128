// The new-mail scan and its table.
//
// Row layout (columns 1-based): "   k - " index, the name and one blank,
// (17 - name length) dots and 9 blanks, then Total ending in column 39, New
// in column 50 and Personal in column 62.
#include "download/scan.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <string>

#include "common/text.h"
#include "door/subboard_table.h"
#include "download/mail_store.h"
#include "download/new_messages.h"
#include "terminal/output.h"

namespace owlgate {
namespace {

const std::string kRule(74, '\xC4');

std::string RightJustified(int32_t v, uint8_t width) { return PadLeft(IntToStr(v), width, ' '); }

int32_t Clamped(int64_t v) {
  return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

std::string PersonalText(int32_t v) { return v > 0 ? RightJustified(v, 5) : "   \xC4\xC4"; }

// Counts entry k from its message base. False when the base cannot be
// opened (the entry then keeps its earlier values).
bool CountEntry(MailStore& store, const std::string& caller, SubboardTableEntry& entry) {
  std::unique_ptr<MailBase> base = store.Open(entry.Name, /*with_text=*/false);
  if (!base) return false;
  int32_t lastread = 0;
  entry.Joined = base->FindCaller(lastread);
  int32_t fresh = 0;
  int32_t personal = 0;
  if (entry.Joined) {
    ForEachNewMessage(
        *base, lastread, base->LastNumber(),
        [&](const MailHeader& header) {
          ++fresh;
          if (header.To == caller) ++personal;
          return true;
        },
        [&] { fresh = personal = 0; });
  }
  entry.Total = base->MessageCount();
  entry.NewCount = fresh;
  entry.Personal = personal;
  SubboardFacts facts;
  if (store.FindSubboardExact(entry.Name, facts) && facts.CanRead) entry.CanRead = true;
  if (base->Zone() > 0) entry.Networked = true;
  return true;
}

}  // namespace

void PrintScanRow(const SubboardTable& table, int16_t k) {
  const SubboardTableEntry& e = table.Entry(k);
  SetColor(kLightCyan);
  Print(RightJustified(k, 4) + " - ");
  SetColor(kLightBlue);
  Print(e.Name + " ");
  SetColor(kCyan);
  const int dots = 17 - static_cast<int>(e.Name.size());
  Print(std::string(static_cast<size_t>(dots > 0 ? dots : 0), '.') + std::string(9, ' '));
  SetColor(kLightCyan);
  Print(RightJustified(e.Total, 5) + std::string(6, ' '));
  Print(RightJustified(e.NewCount, 5) + std::string(7, ' '));
  PrintLine(PersonalText(e.Personal));
}

void ScanNewMail(DownloadCycle& cycle) {
  SubboardTable& table = cycle.Table;
  MailStore& store = cycle.Store;
  PacketState& packet = cycle.Packet;
  ClearScreen();
  // Sums of stored counts, which a damaged BaseHeader can make anything:
  // kept in 64 bits and shown cut to the 32-bit range.
  int64_t grand_total = 0;
  int64_t grand_new = 0;
  int64_t grand_personal = 0;
  packet.HaveNewMail = false;

  SetColor(kLightCyan);
  PrintLine("Scanning Joined Subboards for NEW Mail...");
  PrintLine("");
  SetColor(kBlue);
  PrintLine(kRule);
  SetColor(kCyan);
  PrintLine("            Area                   Total       New       Personal");
  SetColor(kBlue);
  PrintLine(kRule);
  SetColor(kLightCyan);

  store.LoadSubboards();
  const std::string caller = table.Scanned ? std::string() : store.CallerName();
  for (int16_t k = 1; k <= table.Count(); ++k) {
    if (!table.Scanned && !CountEntry(store, caller, table.Entry(k))) PrintLine("Not Open SUB!");
    if (table.OfferedForPacking(k)) {
      const SubboardTableEntry& e = table.Entry(k);
      grand_total += e.Total;
      grand_new += e.NewCount;
      grand_personal += e.Personal;
      packet.HaveNewMail = true;
      PrintScanRow(table, k);
    }
  }
  if (!packet.HaveNewMail) {
    SetColor(kWhite);
    PrintLine("  No NEW Messages Found...  ");
  }
  table.Scanned = true;

  SetColor(kBlue);
  PrintLine(kRule);
  SetColor(kCyan);
  Print("                   Grand          ");
  SetColor(kMagenta);
  Print(RightJustified(Clamped(grand_total), 5) + std::string(6, ' ') +
        RightJustified(Clamped(grand_new), 5) + std::string(7, ' '));
  PrintLine(PersonalText(Clamped(grand_personal)));
  SetColor(kCyan);
  Print("                   Totals");
  SetColor(kLightCyan);
  PrintLine("          Total       New       Personal");
  SetColor(kBlue);
  PrintLine(kRule);
}

}  // namespace owlgate
