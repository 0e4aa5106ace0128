// Fault injection for tests: a file operation can be made to fail on its Nth
// call with a chosen errno, or to transfer fewer bytes than asked.
// Every DosFile operation consults it; it costs one branch when unused.
#ifndef OWLGATE_PLATFORM_FAULT_INJECTION_H_
#define OWLGATE_PLATFORM_FAULT_INJECTION_H_

#include <cstdint>

namespace owlgate::platform {

enum class FileOp { kOpen, kRead, kWrite, kSeek, kLock, kCommit, kCount };

struct Fault {
  FileOp Op = FileOp::kRead;
  uint64_t Nth = 1;            // fail the Nth call of `Op` from now (1 = next)
  int Err = 0;                 // errno to report (EIO, ENOSPC, EINTR, ...)
  bool ShortTransfer = false;  // instead of failing, transfer half the bytes
  bool Repeat = false;         // keep failing every call from the Nth on
};

void InjectFault(const Fault& fault);
void ClearFaults();
// Counts the calls of every FileOp from now on (ClearFaults stops and
// resets the count), so a test can learn how many operations a piece of work
// makes and then fail each one in turn.
void StartCountingFileOps();
uint64_t FileOpCalls(FileOp op);
// Called by the file layer: true when this call must fail; fills the errno
// value or the short-transfer flag. When several armed faults are due on one
// call, the first armed wins and the others see the call counted.
bool ConsumeFault(FileOp op, int& err, bool& short_transfer);

}  // namespace owlgate::platform

#endif  // OWLGATE_PLATFORM_FAULT_INJECTION_H_
