#include "platform/fault_injection.h"

#include <array>
#include <atomic>
#include <mutex>
#include <vector>

namespace owlgate::platform {

namespace {

struct Armed {
  Fault fault;
  uint64_t seen = 0;  // calls of fault.op since it was armed
};

struct FaultTable {
  std::mutex mu;
  std::vector<Armed> armed;
  std::array<uint64_t, static_cast<size_t>(FileOp::kCount)> calls{};
};

FaultTable& Table() {
  static FaultTable* table = new FaultTable;  // never destroyed: usable at exit
  return *table;
}

// Fast path: the file layer pays one relaxed load when nothing is armed and
// nobody counts.
std::atomic<bool> g_active{false};

}  // namespace

void InjectFault(const Fault& fault) {
  FaultTable& t = Table();
  std::lock_guard<std::mutex> lock(t.mu);
  t.armed.push_back({fault, 0});
  g_active.store(true, std::memory_order_relaxed);
}

void ClearFaults() {
  FaultTable& t = Table();
  std::lock_guard<std::mutex> lock(t.mu);
  t.armed.clear();
  t.calls.fill(0);
  g_active.store(false, std::memory_order_relaxed);
}

void StartCountingFileOps() {
  FaultTable& t = Table();
  std::lock_guard<std::mutex> lock(t.mu);
  t.calls.fill(0);
  g_active.store(true, std::memory_order_relaxed);
}

uint64_t FileOpCalls(FileOp op) {
  FaultTable& t = Table();
  std::lock_guard<std::mutex> lock(t.mu);
  return t.calls[static_cast<size_t>(op)];
}

bool ConsumeFault(FileOp op, int& err, bool& short_transfer) {
  if (!g_active.load(std::memory_order_relaxed)) return false;
  FaultTable& t = Table();
  std::lock_guard<std::mutex> lock(t.mu);
  ++t.calls[static_cast<size_t>(op)];
  bool fire = false;
  for (size_t i = 0; i < t.armed.size();) {
    Armed& a = t.armed[i];
    if (a.fault.op != op || ++a.seen < a.fault.nth || fire) {
      ++i;
      continue;
    }
    fire = true;
    err = a.fault.err;
    short_transfer = a.fault.short_transfer;
    if (a.fault.repeat) {
      ++i;
    } else {
      t.armed.erase(t.armed.begin() + static_cast<ptrdiff_t>(i));
    }
  }
  return fire;
}

}  // namespace owlgate::platform
