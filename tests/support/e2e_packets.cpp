/*
 * Builds the reply packets a caller would upload, moves files over the line with rz and sz, and
 * reads back what the door left in the sample BBS. The packet builders work on byte strings and
 * touch no file; the read-back helpers open member files directly or run owlgate-bbs and parse
 * what it prints. A failed dump, check, zip or unzip is a non-fatal test failure, so these helpers
 * still return to the test.
 */
#include "support/e2e_packets.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "bbsdata/members.h"
#include "bbsdata/system_config.h"
#include "sharedfile/shared_file.h"
#include "support/door_runner.h"
#include "support/test_util.h"

namespace owlgate::testing {

bool MakeSampleCallerRemote(const std::string& bbs_dir) {
  return PatchSampleSystemConfig(bbs_dir, [](SystemConfig& cfg) {
    cfg.RemoteFlagA = 1;
    cfg.RemoteFlagB = 1;
  });
}

namespace {

// `text` cut or padded with blanks to `width` bytes.
std::string Padded(std::string text, size_t width) {
  text.resize(width, ' ');
  return text;
}

}  // namespace

std::string QwkReplyBlocks(uint16_t conference, const std::string& from, const std::string& to,
                           const std::string& subject, std::string text, char status,
                           int reference) {
  // Rounds up to whole 128-byte blocks: 130 bytes become (130 + 127) / 128 = 2 blocks, 256 bytes;
  // 128 stay 128 and an empty text stays empty.
  text.resize((text.size() + 127) / 128 * 128, ' ');
  std::string h(128, ' ');
  h[0] = status;
  // Each replacement is exactly as long as the span it replaces, so the header stays 128 bytes and
  // the later offsets hold.
  h.replace(21, 25, Padded(to, 25));
  h.replace(46, 25, Padded(from, 25));
  h.replace(71, 25, Padded(subject, 25));
  if (reference != 0) h.replace(108, 8, Padded(" " + std::to_string(reference), 8));
  // The count includes the header block: 256 bytes of text give 3.
  h.replace(116, 6, Padded(std::to_string(1 + text.size() / 128), 6));
  h[122] = '\xE1';  // active
  // Low byte first: conference 300 (012Ch) is stored as 2Ch, 01h.
  h[123] = static_cast<char>(conference & 0xFF);
  h[124] = static_cast<char>(conference >> 8);
  return h + text;
}

std::string QwkReplyMessages(const std::string& packet_id, uint16_t conference,
                             const std::string& from, const std::string& subject,
                             const std::string& line) {
  return Padded(packet_id, 128) + QwkReplyBlocks(conference, from, "ALL", subject, line + "\xE3");
}

std::string RecordBytes(const UpiRecord& record) {
  std::vector<uint8_t> b(kUpiRecordSize);
  EncodeUpiRecord(record, b);
  return std::string(b.begin(), b.end());
}

std::string RecordBytes(const UplRecord& record) {
  std::vector<uint8_t> b(kUplRecordSize);
  EncodeUplRecord(record, b);
  return std::string(b.begin(), b.end());
}

int32_t SampleLastRead(const std::string& bbs_dir, const std::string& subboard,
                       const std::string& caller) {
  ScopedChdir cd(bbs_dir);
  SharedFile mbr("MSGS/" + subboard + ".MBR");
  if (!OpenShared(mbr)) return -1;
  MemberRecord m;
  const int32_t r = FindMember(mbr, caller, m);
  CloseShared(mbr);
  // A result of 0 means no such member; m is used only otherwise.
  return r == 0 ? -1 : m.LastRead;
}

std::map<std::string, int32_t> SampleLastReads(const std::string& bbs_dir,
                                               const std::string& caller) {
  std::map<std::string, int32_t> out;
  for (const char* s : {"GENERAL", "TECH", "FIDONET", "ANNOUNCE"})
    out[s] = SampleLastRead(bbs_dir, s, caller);
  return out;
}

std::string DumpSampleSubboard(const std::string& bbs_dir, const std::string& subboard) {
  ChildOptions c;
  c.Argv = {OWLGATE_BBS_BIN, "dump", bbs_dir, subboard, "--raw"};
  const ChildOutcome o = RunChild(c);
  EXPECT_TRUE(o.Exited && o.ExitCode == 0) << o.Err;
  return o.Out;
}

std::vector<DumpedMessage> ParseSubboardDump(const std::string& dump) {
  std::vector<DumpedMessage> out;
  size_t pos = 0;
  while (pos < dump.size()) {
    size_t end = dump.find('\n', pos);
    if (end == std::string::npos) end = dump.size();
    const std::string line = dump.substr(pos, end - pos);
    pos = end + 1;
    // Text lines are tested before fields because their prefix also begins with two blanks. Lines
    // ahead of the first message are dropped, as there is no entry to hold them.
    if (line.rfind("Message ", 0) == 0) {
      out.emplace_back();
    } else if (!out.empty() && line.rfind("  | ", 0) == 0) {
      out.back().Lines.push_back(line.substr(4));
    } else if (!out.empty() && line.rfind("  ", 0) == 0) {
      // The first colon and blank split the line, so a value may contain more of them.
      const size_t colon = line.find(": ");
      if (colon == std::string::npos) continue;
      const std::string name = line.substr(2, colon - 2);
      std::string value = line.substr(colon + 2);
      // "replyTo: <DateKey> (message <n>)": the key, and the number apart.
      if (const size_t paren = value.find(" ("); name == "replyTo" && paren != std::string::npos) {
        // For "12345 (message 7)" this is "message 7)": 8 skips the word and its blank, and size
        // 10 - 9 leaves the one digit.
        const std::string beside = value.substr(paren + 2);
        if (beside.rfind("message ", 0) == 0)
          out.back().Fields["replyToNumber"] = beside.substr(8, beside.size() - 9);
        value.resize(paren);
      }
      out.back().Fields[name] = value;
    }
  }
  return out;
}

void ExpectSampleCheckClean(const std::string& bbs_dir) {
  ChildOptions c;
  c.Argv = {OWLGATE_BBS_BIN, "check", bbs_dir};
  const ChildOutcome o = RunChild(c);
  EXPECT_TRUE(o.Exited && o.ExitCode == 0) << o.Out << o.Err;
}

std::string OnlyFileIn(const std::string& dir) {
  std::vector<std::string> files;
  // Subdirectories count as entries too, so one beside the packet fails the test.
  for (const auto& e : std::filesystem::directory_iterator(dir)) files.push_back(e.path());
  EXPECT_EQ(files.size(), 1u) << dir;
  return files.size() == 1 ? files[0] : std::string();
}

std::map<std::string, std::string> UnzipMembers(const std::string& zip) {
  namespace fs = std::filesystem;
  TempDir into;
  ChildOptions c;
  // -o overwrites without asking, so unzip does not stop for an answer.
  c.Argv = {"/usr/bin/unzip", "-qq", "-o", zip, "-d", into.path()};
  const ChildOutcome o = RunChild(c);
  EXPECT_TRUE(o.Exited && o.ExitCode == 0) << zip << ": " << o.Err;
  std::map<std::string, std::string> members;
  for (const auto& e : fs::recursive_directory_iterator(into.path()))
    if (e.is_regular_file())
      members[fs::relative(e.path(), into.path()).string()] = ReadFileBytes(e.path());
  return members;
}

bool ZipFiles(const std::string& archive, const std::vector<std::string>& files) {
  ChildOptions c;
  c.Argv = {"/usr/bin/zip", "-q", "-j", archive};
  c.Argv.insert(c.Argv.end(), files.begin(), files.end());
  const ChildOutcome o = RunChild(c);
  const bool zipped = o.Exited && o.ExitCode == 0;
  EXPECT_TRUE(zipped) << o.Err;
  return zipped;
}

ChildOutcome ReceiveWithRz(int line_fd, const std::string& into_dir) {
  ChildOptions c;
  // The descriptor is handed over as standard input only; >&0 sends the output to the same socket.
  // exec puts rz in the shell's place, so the outcome is rz's own.
  c.Argv = {"/bin/sh", "-c", "exec rz -b -y -q >&0"};
  c.Cwd = into_dir;
  c.StdinFd = line_fd;
  c.TimeLimitSeconds = 30;
  return RunChild(c);
}

ChildOutcome SendWithSz(int line_fd, const std::string& file) {
  ChildOptions c;
  // The word after the script becomes $0; quoted, it stays one argument even with blanks in the
  // name.
  c.Argv = {"/bin/sh", "-c", "exec sz -b -q \"$0\" >&0", file};
  c.StdinFd = line_fd;
  c.TimeLimitSeconds = 30;
  return RunChild(c);
}

}  // namespace owlgate::testing
