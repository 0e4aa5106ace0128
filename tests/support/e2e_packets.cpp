#include "support/e2e_packets.h"

#include <gtest/gtest.h>

#include "bbsdata/members.h"
#include "bbsdata/shared_file.h"
#include "bbsdata/system_config.h"
#include "support/door_runner.h"
#include "support/test_util.h"

namespace owlgate::testing {

bool MakeSampleCallerRemote(const std::string& bbs_dir) {
  return PatchSampleSystemConfig(bbs_dir, [](SystemConfig& cfg) {
    cfg.RemoteFlagA = 1;
    cfg.RemoteFlagB = 1;
  });
}

std::string QwkReplyMessages(const std::string& packet_id, uint16_t conference,
                             const std::string& from, const std::string& subject,
                             const std::string& line) {
  auto padded = [](std::string text, size_t width) {
    text.resize(width, ' ');
    return text;
  };
  std::string text = line + "\xE3";
  text.resize((text.size() + 127) / 128 * 128, ' ');
  std::string header(128, ' ');
  header.replace(21, 25, padded("ALL", 25));
  header.replace(46, 25, padded(from, 25));
  header.replace(71, 25, padded(subject, 25));
  header.replace(116, 6, padded(std::to_string(1 + text.size() / 128), 6));
  header[122] = '\xE1';  // active
  header[123] = static_cast<char>(conference & 0xFF);
  header[124] = static_cast<char>(conference >> 8);
  return padded(packet_id, 128) + header + text;
}

int32_t SampleLastRead(const std::string& bbs_dir, const std::string& subboard,
                       const std::string& caller) {
  ScopedChdir cd(bbs_dir);
  SharedFile mbr("MSGS/" + subboard + ".MBR");
  if (!OpenShared(mbr)) return -1;
  MemberRecord m;
  const int32_t r = FindMemberIn(mbr, caller, m);
  CloseShared(mbr);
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
  c.argv = {OWLGATE_BBS_BIN, "dump", bbs_dir, subboard, "--raw"};
  const ChildOutcome o = RunChild(c);
  EXPECT_TRUE(o.exited && o.exit_code == 0) << o.err;
  return o.out;
}

bool ZipFiles(const std::string& archive, const std::vector<std::string>& files) {
  ChildOptions c;
  c.argv = {"/usr/bin/zip", "-q", "-j", archive};
  c.argv.insert(c.argv.end(), files.begin(), files.end());
  const ChildOutcome o = RunChild(c);
  const bool zipped = o.exited && o.exit_code == 0;
  EXPECT_TRUE(zipped) << o.err;
  return zipped;
}

ChildOutcome ReceiveWithRz(int line_fd, const std::string& into_dir) {
  ChildOptions c;
  c.argv = {"/bin/sh", "-c", "exec rz -b -y -q >&0"};
  c.cwd = into_dir;
  c.stdin_fd = line_fd;
  c.time_limit_seconds = 30;
  return RunChild(c);
}

ChildOutcome SendWithSz(int line_fd, const std::string& file) {
  ChildOptions c;
  c.argv = {"/bin/sh", "-c", "exec sz -b -q \"$0\" >&0", file};
  c.stdin_fd = line_fd;
  c.time_limit_seconds = 30;
  return RunChild(c);
}

}  // namespace owlgate::testing
