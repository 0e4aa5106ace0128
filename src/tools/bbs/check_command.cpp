#include <string>
#include <vector>

#include "tools/bbs/bbs_tool.h"

namespace owlgate::bbstool {
int RunCheck(const std::vector<std::string>&) { return 0; }
}  // namespace owlgate::bbstool
