/*
 * Gives each node its own directory below the configured WorkDir by rewriting Config().WorkDir
 * once, after which ReceiveDirectory builds on the rewritten value.
 */
#include "door/node_area.h"

#include "bbsdata/system_config.h"
#include "door/door_config.h"
#include "platform/file.h"
#include "platform/file_ops.h"

namespace owlgate {
namespace {

char SeparatorOf(std::string_view dir) { return !dir.empty() && dir.back() == '/' ? '/' : '\\'; }

void MakeWhenMissing(const std::string& dir) {
  if (!dir.empty() && !platform::DirectoryExists(dir)) (void)platform::MakeDirectory(dir);
}

}  // namespace

std::string NodeWorkArea(std::string_view work_dir, int node_number) {
  std::string area(work_dir);
  area += "NODE" + std::to_string(node_number);
  area += SeparatorOf(work_dir);
  return area;
}

void UseNodeWorkArea() {
  DoorConfig& config = Config();
  config.WorkDir = NodeWorkArea(config.WorkDir, BbsConfig().NodeNumber);
  MakeWhenMissing(config.WorkDir);
}

std::string ReceiveDirectory() {
  const std::string& area = Config().WorkDir;
  return area + ReceiveDirectoryName() + SeparatorOf(area);
}

const char* ReceiveDirectoryName() { return "RECEIVE"; }

}  // namespace owlgate
