/*
 * Keeps a count of live traps in the current DoorContext; a failure throws while that count is
 * above zero and otherwise returns to its caller.
 */
#include "sharedfile/file_error_trap.h"

#include "common/door_context.h"

namespace owlgate {
namespace {

struct TrapDepth {
  int Depth = 0;
};

int& Depth() { return DoorContext::Current().Get<TrapDepth>().Depth; }

}  // namespace

SharedFileErrorTrap::SharedFileErrorTrap() { ++Depth(); }

SharedFileErrorTrap::~SharedFileErrorTrap() { --Depth(); }

void RaiseIfTrapped(bool write, platform::DosStatus code, std::string_view path) {
  if (Depth() > 0) throw SharedFileError{write, code, std::string(path)};
}

}  // namespace owlgate
