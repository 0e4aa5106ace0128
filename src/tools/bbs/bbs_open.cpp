/*
 * Gives the tool's commands their common start: entering the BBS directory, opening its files,
 * reaching one subboard's message base, and sorting command words. OpenBbsIn reports failure
 * through its error text; OpenSubboardBaseIn builds on it, prints that text for the operator and
 * returns an empty name. ParseArguments fills the Arguments that Has and Option later search.
 */
#include <filesystem>
#include <system_error>

#include "bbsdata/subboard_list.h"
#include "bbsdata/system_config.h"
#include "bbsdata/user_file.h"
#include "msgbase/message_base.h"
#include "platform/console.h"
#include "sharedfile/shared_file_lock.h"
#include "tools/bbs/bbs_tool.h"

namespace owlgate::bbstool {

bool OpenBbsIn(const std::string& dir, std::string& error, bool users) {
  std::error_code ec;
  // This moves the whole process, so relative paths given afterwards count from `dir`, and a later
  // failure does not move it back.
  std::filesystem::current_path(dir, ec);
  if (ec) {
    error = "cannot enter " + dir + ": " + ec.message();
    return false;
  }
  InitSharedFileLayer();
  InitSystemConfigLayer();
  InitUserFileLayer();
  InitMessageBaseLayer();
  // Found the way the door finds it: DIR, then the SLBBS directory.
  if (!OpenBbsFiles(kBbsPartConfig | kBbsPartNodes)) {
    error = BbsOpenFailure();
    return false;
  }
  if (users && !OpenUserFile()) {
    error = "cannot open " + DataDirectory() + "USER.SL2";
    return false;
  }
  LoadSubboardList();
  return true;
}

std::string OpenSubboardBaseIn(MessageBase& base, const std::string& command,
                               const std::string& dir, const std::string& subboard, int parts) {
  const std::string who = "owlgate-bbs " + command + ": ";
  std::string error;
  if (!OpenBbsIn(dir, error, /*users=*/false)) {
    platform::OperatorMessage(who + error);
    return {};
  }
  const SubboardEntry* entry = LookUpSubboard(subboard);
  if (entry == nullptr) {
    platform::OperatorMessage(who + "no subboard named " + subboard);
    return {};
  }
  // The stored name can differ in case from the word typed, so the base is opened by this one.
  const std::string name = entry->Name;
  if (!OpenMessageBase(base, name, parts)) {
    platform::OperatorMessage(who + "cannot open the message base of " + name);
    return {};
  }
  return name;
}

bool Arguments::Has(const std::string& flag) const {
  for (const auto& f : Flags)
    if (f == flag) return true;
  return false;
}

const std::string* Arguments::Option(const std::string& name) const {
  const std::string* found = nullptr;
  for (const auto& [n, v] : Options)
    if (n == name) found = &v;  // the last one given wins
  return found;
}

bool ParseArguments(const std::vector<std::string>& words, const std::vector<std::string>& valued,
                    Arguments& out, std::string& error) {
  for (size_t i = 0; i < words.size(); ++i) {
    const std::string& w = words[i];
    // A bare "--" and single-dash words fall through to the positional words.
    if (w.size() > 2 && w.compare(0, 2, "--") == 0) {
      std::string name = w.substr(2);
      std::string value;
      // Splits at the first '=' alone: "--to=a=b" gives name "to" and value "a=b".
      const size_t eq = name.find('=');
      bool has_value = false;
      if (eq != std::string::npos) {
        value = name.substr(eq + 1);
        name.resize(eq);
        has_value = true;
      }
      bool takes_value = false;
      for (const auto& v : valued) takes_value |= (v == name);
      if (takes_value) {
        if (!has_value) {
          if (i + 1 >= words.size()) {
            error = "option --" + name + " needs a value";
            return false;
          }
          // The next word is taken whatever it looks like, even if it starts with "--", and the
          // loop then skips it.
          value = words[++i];
        }
        out.Options.emplace_back(name, value);
      } else {
        if (has_value) {
          error = "option --" + name + " takes no value";
          return false;
        }
        // Names not in `valued` land here unchecked, so each command must refuse the flags it does
        // not know, as RunCheck does by counting them.
        out.Flags.push_back(name);
      }
    } else {
      out.Positional.push_back(w);
    }
  }
  return true;
}

}  // namespace owlgate::bbstool
