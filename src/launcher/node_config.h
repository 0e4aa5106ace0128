// A pool node's CONFIG.SL2, read and written by the launcher under the
// file's region lock (the whole 6858-byte record), as every program that
// shares the BBS's files locks what it changes.
#ifndef OWLGATE_LAUNCHER_NODE_CONFIG_H_
#define OWLGATE_LAUNCHER_NODE_CONFIG_H_

#include <string>

#include "bbsdata/system_config.h"
#include "launcher/caller_fields.h"
#include "sharedfile/shared_file.h"
#include "sharedfile/shared_file_lock.h"

namespace owlgate::launcher {

class NodeConfig {
 public:
  // Opens `node_dir`'s CONFIG.SL2 and reads it. False with `error` (the
  // file, its host path and why) when it is missing, cannot be written,
  // is not one whole record, is of a version below 200, or holds another
  // node number than `node` (the door would then work in another node's
  // area).
  bool Open(const std::string& node_dir, int node, std::string& error);
  // Under the record's lock: reads the record again and writes `fields`
  // into it; every other byte stays as it was. False with `error` when the
  // lock is refused.
  bool Write(const CallerFields& fields, std::string& error);
  void Close();

  const SystemConfig& config() const { return config_; }
  // "CONFIG.SL2 (<host path>)", for messages.
  std::string Describe() const;

 private:
  SharedFile file_;
  SystemConfig config_;
};

}  // namespace owlgate::launcher

#endif  // OWLGATE_LAUNCHER_NODE_CONFIG_H_
