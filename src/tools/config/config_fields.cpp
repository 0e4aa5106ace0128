/*
 * Turns a DoorConfig record into UTF-8 text and back through one table, Fields(), whose entries
 * pair a printed name with a function that returns a pointer into the record. FormatConfig walks
 * the table to print, and ApplyConfigText looks up each line in it and hands the value to Apply,
 * so an entry added there is both printed and accepted. The record holds code page 437, and text
 * is converted as it passes in or out. CompleteDirectories has to run before CheckConfig, which
 * refuses a WorkDir without its final separator. SlotWarnings reports separately on named slots
 * without commands, which do not make a record invalid.
 */
#include "config_fields.h"

#include <cstdio>
#include <functional>
#include <map>

#include "common/command_placeholders.h"
#include "common/text.h"
#include "terminal/cp437_utf8.h"

namespace owlgate::configtool {
namespace {

// Selects the parser in Apply and the printer in FormatConfig, and with them which of Field's four
// functions gets called.
enum class Kind { kText, kBool, kSlot, kBytes };

// One of the four functions is set, the one FieldKind stands for; calling an empty one would throw
// std::bad_function_call. Each returns a pointer into the record it is given, so the same entry
// serves for reading and for writing.
struct Field {
  std::string Name;
  std::string Alias;  // another name the text may use (self-explaining)
  Kind FieldKind;
  // The kBool and kSlot entries put 1 here, but neither Apply nor FormatConfig looks at it for
  // them.
  size_t Cap;  // characters (text) or bytes (raw ranges)
  // Printed as a '#' line above the field, which ApplyConfigText skips when the text is read back.
  std::string Note;
  std::function<std::string*(DoorConfig&)> Text;
  std::function<bool*(DoorConfig&)> Flag;
  std::function<uint8_t*(DoorConfig&)> Slot;
  std::function<uint8_t*(DoorConfig&)> Bytes;  // `cap` bytes
};

// Adds one entry per array element, numbered from 1 where the array counts from 0: element 0 of
// ProtocolNames becomes ProtocolNames[1]. The note goes to the first entry alone, so it is printed
// once above the whole table.
template <size_t N>
void AddTable(std::vector<Field>& out, const std::string& name, size_t cap, const std::string& note,
              std::array<std::string, N> DoorConfig::*member) {
  for (size_t i = 0; i < N; ++i) {
    Field f{name + "[" + std::to_string(i + 1) + "]",
            "",
            Kind::kText,
            cap,
            i == 0 ? note : "",
            {},
            {},
            {},
            {}};
    // `i` is captured by value because the function outlives the loop. `member` names a place in
    // the type, not in one object, so the entry works on whichever record is passed.
    f.Text = [member, i](DoorConfig& c) { return &(c.*member)[i]; };
    out.push_back(std::move(f));
  }
}

void AddText(std::vector<Field>& out, const std::string& name, size_t cap, const std::string& note,
             std::string DoorConfig::*member) {
  Field f{name, "", Kind::kText, cap, note, {}, {}, {}, {}};
  f.Text = [member](DoorConfig& c) { return &(c.*member); };
  out.push_back(std::move(f));
}

// The array's own length N becomes Cap, which ties the number of hexadecimal bytes printed and
// demanded to the size of the member.
template <size_t N>
void AddBytes(std::vector<Field>& out, const std::string& name, const std::string& note,
              std::array<uint8_t, N> DoorConfig::*member) {
  Field f{name, "", Kind::kBytes, N, note, {}, {}, {}, {}};
  f.Bytes = [member](DoorConfig& c) { return (c.*member).data(); };
  out.push_back(std::move(f));
}

// Built on the first call and not changed afterwards, so the address of an entry stays valid;
// ApplyConfigText relies on that when it uses addresses as map keys. The order of the calls below
// is the order of the printed lines.
const std::vector<Field>& Fields() {
  static const std::vector<Field> fields = [] {
    const DoorConfigFieldCaps& caps = DoorConfigCaps();
    std::vector<Field> v;
    AddBytes(v, "Unused0", "bytes the door does not use (kept as they are)", &DoorConfig::Unused0);
    AddText(v, "WorkDir", caps.WorkDir,
            "packets are built and replies unpacked here; must end with \\ or /",
            &DoorConfig::WorkDir);
    AddText(v, "PacketId", caps.PacketId, "packet base name (MYBBS gives MYBBS.QWK, MYBBS.REP)",
            &DoorConfig::PacketId);
    AddText(v, "SysopName", caps.SysopName, "", &DoorConfig::SysopName);
    AddText(v, "BbsName", caps.BbsName, "", &DoorConfig::BbsName);
    AddText(v, "LocalUploadDir", caps.LocalUploadDir,
            "local sessions take the reply packet from here (ends with \\ or /)",
            &DoorConfig::LocalUploadDir);
    AddText(v, "LocalDownloadDir", caps.LocalDownloadDir,
            "local sessions copy the packet here (empty: not copied)",
            &DoorConfig::LocalDownloadDir);
    AddBytes(v, "Unused258", "", &DoorConfig::Unused258);
    {
      Field f{"LogEnabled", "", Kind::kBool, 1, "write OWLGATE.LOG (yes or no)", {}, {}, {}, {}};
      f.Flag = [](DoorConfig& c) { return &c.LogEnabled; };
      v.push_back(std::move(f));
    }
    AddTable(v, "ReaderFiles", caps.ReaderFile, "files added to every packet (empty: none)",
             &DoorConfig::ReaderFiles);
    AddTable(v, "ProtocolNames", caps.SlotName, "protocol slots 1-4 (empty name: slot unused)",
             &DoorConfig::ProtocolNames);
    AddTable(v, "ProtocolDownloadCommands", caps.Command,
             "send a packet: %P port, %B rate, %F file", &DoorConfig::ProtocolDownloadCommands);
    AddTable(v, "ProtocolUploadCommands", caps.Command, "receive a reply: %P port, %B rate",
             &DoorConfig::ProtocolUploadCommands);
    AddTable(v, "ArchiverNames", caps.SlotName, "archiver slots 1-4 (empty name: slot unused)",
             &DoorConfig::ArchiverNames);
    AddBytes(v, "Unused952", "", &DoorConfig::Unused952);
    AddTable(v, "ArchiverCompressCommands", caps.Command,
             "compress: %F packet file, %S WorkDir files", &DoorConfig::ArchiverCompressCommands);
    AddTable(v, "ArchiverExtractCommands", caps.Command,
             "unpack a reply: %F reply file, %D WorkDir", &DoorConfig::ArchiverExtractCommands);
    {
      // Both names lead to this one entry, so a text that sets NewCallerDefaultA and
      // NewCallerArchiver is caught as giving the field twice. FormatConfig prints the first name.
      Field f{"NewCallerDefaultA",
              "NewCallerArchiver",
              Kind::kSlot,
              1,
              "archiver slot (1-4) a new caller starts with; also read as NewCallerArchiver",
              {},
              {},
              {},
              {}};
      f.Slot = [](DoorConfig& c) { return &c.NewCallerDefaultA; };
      v.push_back(std::move(f));
    }
    {
      Field f{"NewCallerDefaultB",
              "NewCallerProtocol",
              Kind::kSlot,
              1,
              "protocol slot (1-4) a new caller starts with; also read as NewCallerProtocol",
              {},
              {},
              {},
              {}};
      f.Slot = [](DoorConfig& c) { return &c.NewCallerDefaultB; };
      v.push_back(std::move(f));
    }
    return v;
  }();
  return fields;
}

// The result is a view into `s`, not a copy, so it must not outlive the caller's text. A value of
// blanks alone gives an empty view.
std::string_view Trim(std::string_view s) {
  const size_t first = s.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  const size_t last = s.find_last_not_of(" \t");
  return s.substr(first, last - first + 1);
}

// True when the bare value would not survive being read back: Trim would take its outer blanks, or
// Apply its quotes. A stored "A" with its quotes is printed as ""A"", and Apply removes just the
// outer pair. An empty value needs no quotes, since nothing after '=' already reads as empty.
bool NeedsQuotes(const std::string& v) {
  return !v.empty() && (v.front() == ' ' || v.back() == ' ' || v.front() == '\t' ||
                        v.back() == '\t' || v.front() == '"');
}

// Two digits a byte with a blank between, so the bytes 10 and 255 give "0A FF", a form ParseHex
// takes back.
std::string Hex(const uint8_t* p, size_t n) {
  std::string s;
  char buf[4];
  for (size_t i = 0; i < n; ++i) {
    std::snprintf(buf, sizeof buf, "%02X", p[i]);
    if (i > 0) s += ' ';
    s += buf;
  }
  return s;
}

// Blanks are dropped wherever they stand, so "0A FF" and "0aff" both give 10 and 255 for n = 2.
// The digit count must be exactly 2 * n; a short value is refused, not padded. After a false
// return `out` may hold the bytes read before the bad digit.
bool ParseHex(std::string_view v, size_t n, std::vector<uint8_t>& out) {
  out.clear();
  std::string digits;
  for (char c : v)
    if (c != ' ' && c != '\t') digits += c;
  if (digits.size() != n * 2) return false;
  for (size_t i = 0; i < n; ++i) {
    unsigned value = 0;
    for (int k = 0; k < 2; ++k) {
      const char c = digits[i * 2 + static_cast<size_t>(k)];
      // Makes room for the next digit: "3C" gives 3, then 3 * 16 + 12 = 60.
      value <<= 4;
      if (c >= '0' && c <= '9') {
        value |= static_cast<unsigned>(c - '0');
      } else if (c >= 'a' && c <= 'f') {
        value |= static_cast<unsigned>(c - 'a' + 10);
      } else if (c >= 'A' && c <= 'F') {
        value |= static_cast<unsigned>(c - 'A' + 10);
      } else {
        return false;
      }
    }
    out.push_back(static_cast<uint8_t>(value));
  }
  return true;
}

// Sets one field from its text; an error message when the value does not fit.
std::string Apply(const Field& f, std::string_view value, DoorConfig& c) {
  // Each case writes to the record after its value has passed the checks, so a returned error
  // means the field still has its former value.
  switch (f.FieldKind) {
    case Kind::kText: {
      std::string v(value);
      // The size test keeps a lone quote from counting as both the opening and the closing one.
      // There is no escaping: quotes further inside are kept as they are.
      if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
      // The text is UTF-8; the record holds code page 437, one byte a
      // character, so the capacity counts characters.
      std::string stored;
      std::string bad;
      if (!Utf8ToCp437(v, stored, &bad)) {
        // A complete sequence of several bytes in `bad` is reported as a character without a code
        // page 437 counterpart; otherwise the bytes themselves are called malformed.
        return f.Name + ": \"" + v + "\" holds " +
               (Utf8SequenceLength(static_cast<uint8_t>(bad[0])) == bad.size() && bad.size() > 1
                    ? "\"" + bad + "\", which code page 437 does not have"
                    : "bytes that are not UTF-8");
      }
      // Measured after the conversion: an e with an acute accent is two bytes in UTF-8 but one in
      // `stored`, and counts as one.
      if (stored.size() > f.Cap)
        return f.Name + " holds at most " + std::to_string(f.Cap) + " characters, \"" + v +
               "\" has " + std::to_string(stored.size());
      *f.Text(c) = stored;
      return "";
    }
    case Kind::kBool: {
      // Lowered for the comparison only, so "Yes" and "ON" are accepted while the error message
      // quotes the value as it was typed.
      const std::string v = LowerStr(value);
      if (v == "yes" || v == "true" || v == "on" || v == "1") {
        *f.Flag(c) = true;
      } else if (v == "no" || v == "false" || v == "off" || v == "0") {
        *f.Flag(c) = false;
      } else {
        return f.Name + " must be yes or no, not \"" + std::string(value) + "\"";
      }
      return "";
    }
    case Kind::kSlot: {
      // The length is tested first, so an empty value is never indexed, and "01" or "12" is
      // refused. The digit is stored as its number, '3' as 3, so the record counts slots from 1.
      if (value.size() != 1 || value[0] < '1' || value[0] > '0' + kSlotCount)
        return f.Name + " must be a slot number from 1 to 4, not \"" + std::string(value) + "\"";
      *f.Slot(c) = static_cast<uint8_t>(value[0] - '0');
      return "";
    }
    case Kind::kBytes: {
      std::vector<uint8_t> bytes;
      if (!ParseHex(value, f.Cap, bytes))
        return f.Name + " must be " + std::to_string(f.Cap) + " bytes in hexadecimal";
      // ParseHex returned true, so there are exactly Cap bytes, and the copy fills the array
      // without running past it.
      std::copy(bytes.begin(), bytes.end(), f.Bytes(c));
      return "";
    }
  }
  return "";
}

}  // namespace

std::string FormatConfig(const DoorConfig& config) {
  // The functions in Fields() take a record they could change, so they get a copy; nothing here
  // writes to it.
  DoorConfig c = config;
  std::string out;
  for (const Field& f : Fields()) {
    if (!f.Note.empty()) out += "# " + f.Note + "\n";
    std::string value;
    switch (f.FieldKind) {
      case Kind::kText: {
        const std::string v = Cp437ToUtf8(*f.Text(c));
        value = NeedsQuotes(v) ? "\"" + v + "\"" : v;
        break;
      }
      case Kind::kBool:
        value = *f.Flag(c) ? "yes" : "no";
        break;
      case Kind::kSlot:
        value = std::to_string(*f.Slot(c));
        break;
      case Kind::kBytes:
        value = Hex(f.Bytes(c), f.Cap);
        break;
    }
    // An empty value leaves no blank after the '='. The line is still printed, and reading it back
    // sets the field to empty.
    out += f.Name + (value.empty() ? " =\n" : " = " + value + "\n");
  }
  return out;
}

bool ApplyConfigText(std::string_view text, DoorConfig& config, std::vector<std::string>& errors) {
  // Lines are applied to a copy, so the loop can go on after a bad one and report every problem in
  // a single run.
  DoorConfig updated = config;
  // The caller's list may already hold messages, so success is judged by growth, not by emptiness.
  const size_t errors_before = errors.size();
  std::map<const Field*, int> first_line;  // the line that set each field
  int line_number = 0;
  while (!text.empty()) {
    const size_t nl = text.find('\n');
    // On a last line without LF, `nl` is npos and substr takes all that is left.
    std::string_view line = text.substr(0, nl);
    text = nl == std::string_view::npos ? std::string_view() : text.substr(nl + 1);
    // Counted before blank lines and comments are skipped, so the number matches what an editor
    // shows.
    ++line_number;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    const std::string_view trimmed = Trim(line);
    if (trimmed.empty() || trimmed.front() == '#') continue;
    const std::string where = "line " + std::to_string(line_number) + ": ";
    // The first '=' divides the line, so a value may contain others: "BbsName = a=b" sets a=b.
    const size_t eq = trimmed.find('=');
    if (eq == std::string_view::npos) {
      errors.push_back(where + "expected \"Field = value\"");
      continue;
    }
    const std::string name = LowerStr(Trim(trimmed.substr(0, eq)));
    const std::string_view value = Trim(trimmed.substr(eq + 1));
    const Field* field = nullptr;
    // Upper and lower case are equal here. The index is part of the name, so "protocolnames[2]"
    // matches as a whole, and a number outside the table is simply an unknown field.
    for (const Field& f : Fields())
      if (LowerStr(f.Name) == name || (!f.Alias.empty() && LowerStr(f.Alias) == name)) field = &f;
    if (field == nullptr) {
      errors.push_back(where + "no field named \"" + std::string(Trim(trimmed.substr(0, eq))) +
                       "\"");
      continue;
    }
    if (const auto [at, fresh] = first_line.emplace(field, line_number); !fresh) {
      errors.push_back(where + field->Name + " is given twice, on lines " +
                       std::to_string(at->second) + " and " + std::to_string(line_number));
      continue;
    }
    if (std::string problem = Apply(*field, value, updated); !problem.empty())
      errors.push_back(where + problem);
  }
  if (errors.size() != errors_before) return false;
  config = updated;
  return true;
}

bool CompleteDirectories(DoorConfig& c, std::vector<std::string>& notes,
                         std::vector<std::string>& errors) {
  const DoorConfigFieldCaps& caps = DoorConfigCaps();
  // The entries point into `c`, so the loop changes the record directly. When LocalUploadDir
  // fails, WorkDir may already have its separator; a caller that gets false should drop the
  // record.
  const struct {
    const char* Name;
    std::string* Value;
    size_t Cap;
  } appended[] = {{"WorkDir", &c.WorkDir, caps.WorkDir},
                  {"LocalUploadDir", &c.LocalUploadDir, caps.LocalUploadDir}};
  bool ok = true;
  for (const auto& d : appended) {
    std::string& v = *d.Value;
    // An empty name must stay empty: a separator added to it would make "/", the root directory.
    // CheckConfig decides whether empty is allowed.
    if (v.empty() || v.back() == '\\' || v.back() == '/') continue;
    // "C:DOOR" and "DOOR\WORK" count as DOS names and get a backslash, "door/work" gets '/'. The
    // size test guards the look at the second character.
    const bool dos = v.find('\\') != std::string::npos || (v.size() >= 2 && v[1] == ':');
    const std::string completed = v + (dos ? '\\' : '/');
    // A name that fills its field exactly has no room left for the separator and is refused, not
    // cut.
    if (completed.size() > d.Cap) {
      errors.push_back(std::string(d.Name) + " holds at most " + std::to_string(d.Cap) +
                       " characters with its final separator, \"" + Cp437ToUtf8(completed) +
                       "\" has " + std::to_string(completed.size()));
      ok = false;
      continue;
    }
    notes.push_back(std::string(d.Name) + " = " + Cp437ToUtf8(v) + " taken as " +
                    Cp437ToUtf8(completed) + " (file names are appended to it)");
    v = completed;
  }
  return ok;
}

namespace {

// One message per problem of the command `field` of `kind`.
void CheckCommand(const std::string& field, const std::string& tmpl, CommandKind kind,
                  std::vector<std::string>& errors) {
  if (tmpl.empty()) return;  // a slot not set up (named ones: SlotWarnings)
  const std::string shown = field + " = \"" + Cp437ToUtf8(tmpl) + "\"";
  for (const std::string& problem : TemplateProblems(tmpl, kind))
    errors.push_back(shown + ": " + problem);
}

template <size_t N>
void CheckCommands(const char* table, const std::array<std::string, N>& commands,
                   CommandKind kind, std::vector<std::string>& errors) {
  for (size_t i = 0; i < N; ++i)
    CheckCommand(std::string(table) + "[" + std::to_string(i + 1) + "]", commands[i], kind,
                 errors);
}

// `names` and `commands` run in parallel: index i in both is the same slot. Slots without a name
// are passed over, since they count as unused.
template <size_t N>
void WarnOfEmptyCommands(const char* table, const std::array<std::string, N>& names,
                         const std::array<std::string, N>& commands, CommandKind kind,
                         std::vector<std::string>& warnings) {
  const PlaceholderRules& rules = RulesFor(kind);
  std::string needs;
  // Joins the required letters for the message: F and S become "%F and %S". When the kind requires
  // none, `needs` stays empty and the hint is left out.
  for (char letter : rules.Required)
    needs += std::string(needs.empty() ? "" : " and ") + "%" + letter;
  for (size_t i = 0; i < N; ++i) {
    if (names[i].empty() || !commands[i].empty()) continue;
    warnings.push_back(std::string(table) + "[" + std::to_string(i + 1) +
                       "] is empty, but its slot is named " + Cp437ToUtf8(names[i]) +
                       (needs.empty() ? "" : "; " + std::string(rules.What) + " needs " + needs));
  }
}

}  // namespace

// One name serves two commands, so a named slot with neither command set gives two warnings.
std::vector<std::string> SlotWarnings(const DoorConfig& c) {
  std::vector<std::string> w;
  WarnOfEmptyCommands("ProtocolDownloadCommands", c.ProtocolNames, c.ProtocolDownloadCommands,
                      CommandKind::kSend, w);
  WarnOfEmptyCommands("ProtocolUploadCommands", c.ProtocolNames, c.ProtocolUploadCommands,
                      CommandKind::kReceive, w);
  WarnOfEmptyCommands("ArchiverCompressCommands", c.ArchiverNames, c.ArchiverCompressCommands,
                      CommandKind::kCompress, w);
  WarnOfEmptyCommands("ArchiverExtractCommands", c.ArchiverNames, c.ArchiverExtractCommands,
                      CommandKind::kExtract, w);
  return w;
}

bool CheckConfig(const DoorConfig& c, std::vector<std::string>& errors) {
  const size_t before = errors.size();
  auto ends_with_separator = [](const std::string& s) {
    return !s.empty() && (s.back() == '\\' || s.back() == '/');
  };
  // An empty WorkDir fails here too, because the lambda refuses empty strings; LocalUploadDir is
  // tested only when it is set.
  if (!ends_with_separator(c.WorkDir))
    errors.push_back("WorkDir must name a directory ending with \\ or /, not \"" + c.WorkDir +
                     "\"");
  if (!c.LocalUploadDir.empty() && !ends_with_separator(c.LocalUploadDir))
    errors.push_back("LocalUploadDir must be empty or end with \\ or /, not \"" + c.LocalUploadDir +
                     "\"");
  // Starts false for an empty id, so that case shares the message below. Several bad characters
  // still give one message.
  bool plain = !c.PacketId.empty();
  for (char ch : c.PacketId) {
    const bool ok = (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') ||
                    (ch >= '0' && ch <= '9') || ch == '_' || ch == '-';
    if (!ok) plain = false;
  }
  if (!plain)
    errors.push_back("PacketId must be 1 to 8 letters, digits, - or _, not \"" + c.PacketId + "\"");
  // A new caller's slot must be one the door offers: an empty slot shows an
  // empty name and runs an empty command.
  auto check_default = [&](const char* field, uint8_t slot, const auto& names, const char* what) {
    // The range tests come first and keep `slot - 1` inside the array; slot 0 would otherwise
    // index far outside it.
    if (slot < 1 || slot > kSlotCount || names[slot - 1].empty())
      errors.push_back(std::string(field) + " = " + std::to_string(slot) + " names " + what +
                       " slot " + std::to_string(slot) + ", which has no name");
  };
  check_default("NewCallerArchiver (NewCallerDefaultA)", c.NewCallerDefaultA, c.ArchiverNames,
                "archiver");
  check_default("NewCallerProtocol (NewCallerDefaultB)", c.NewCallerDefaultB, c.ProtocolNames,
                "protocol");
  // The templates as the door will fill them.
  CheckCommands("ProtocolDownloadCommands", c.ProtocolDownloadCommands, CommandKind::kSend,
                errors);
  CheckCommands("ProtocolUploadCommands", c.ProtocolUploadCommands, CommandKind::kReceive, errors);
  CheckCommands("ArchiverCompressCommands", c.ArchiverCompressCommands, CommandKind::kCompress,
                errors);
  CheckCommands("ArchiverExtractCommands", c.ArchiverExtractCommands, CommandKind::kExtract,
                errors);
  return errors.size() == before;
}

// Only the first slot of each table is filled, and both new-caller defaults are 1 to match. Moving
// an entry to another slot means changing its default as well, or CheckConfig refuses the record.
DoorConfig DefaultConfig() {
  DoorConfig c;
  c.WorkDir = "WORK/";
  c.PacketId = "OWLGATE";
  c.SysopName = "Sysop";
  c.BbsName = "Owlgate BBS";
  c.LocalUploadDir = "UPLOAD/";
  c.LocalDownloadDir = "DOWNLOAD";
  c.LogEnabled = true;
  c.ProtocolNames[0] = "Zmodem";
  c.ProtocolDownloadCommands[0] = "sz -q %F";
  c.ProtocolUploadCommands[0] = "rz -q";  // the door receives into an empty directory
  c.ArchiverNames[0] = "ZIP";
  c.ArchiverCompressCommands[0] = "zip -jq %F %S";
  c.ArchiverExtractCommands[0] = "unzip -oq %F -d %D";
  c.NewCallerDefaultA = 1;
  c.NewCallerDefaultB = 1;
  return c;
}

}  // namespace owlgate::configtool
