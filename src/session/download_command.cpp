/*
 * Ties a caller's mail store, settings and subboard table into one cycle object, which goes first
 * to the scan and then to the prompt.
 */
#include "session/download_command.h"

#include <memory>

#include "door/door_config.h"
#include "download/bbs_mail_store.h"
#include "download/download_cycle.h"
#include "download/mail_prompt.h"
#include "download/mail_store.h"
#include "download/scan.h"
#include "session/packet_choice.h"

namespace owlgate {

void DownloadMail(const UserRecord& caller, UserSettings& settings, SubboardTable& table) {
  // Declared before the cycle, so it is destroyed after it.
  const std::unique_ptr<MailStore> store = MakeBbsMailStore(caller);
  DownloadCycle cycle(ChosenPacketType(settings), settings, table, *store, Config().WorkDir);
  ScanNewMail(cycle);
  MailCommandPrompt(cycle);
}

}  // namespace owlgate
