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
  c.argv = {OWLGATE_BBS_BIN, "dump", bbs_dir, subboard};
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
