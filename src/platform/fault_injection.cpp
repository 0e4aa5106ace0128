/*
 * Keeps one mutex-guarded, process-wide table of armed faults and call counts, which ConsumeFault
 * updates and searches. Arming a fault or starting a count raises g_active; until then calls
 * return early, uncounted. Only ClearFaults lowers it, so counting continues after the last
 * one-shot fault fires.
 */
#include "platform/fault_injection.h"

#include <array>
#include <atomic>
#include <mutex>
#include <vector>

namespace owlgate::platform {

namespace {

struct Armed {
  Fault What;
  uint64_t Seen = 0;  // calls of What.Op since it was armed
};

struct FaultTable {
  std::mutex Mutex;
  std::vector<Armed> Faults;
  std::array<uint64_t, static_cast<size_t>(FileOp::kCount)> Calls{};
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
  std::lock_guard<std::mutex> lock(t.Mutex);
  t.Faults.push_back({fault, 0});
  g_active.store(true, std::memory_order_relaxed);
}

void ClearFaults() {
  FaultTable& t = Table();
  std::lock_guard<std::mutex> lock(t.Mutex);
  t.Faults.clear();
  t.Calls.fill(0);
  g_active.store(false, std::memory_order_relaxed);
}

// Armed faults keep their Seen counts; only the call totals restart.
void StartCountingFileOps() {
  FaultTable& t = Table();
  std::lock_guard<std::mutex> lock(t.Mutex);
  t.Calls.fill(0);
  g_active.store(true, std::memory_order_relaxed);
}

uint64_t FileOpCalls(FileOp op) {
  FaultTable& t = Table();
  std::lock_guard<std::mutex> lock(t.Mutex);
  return t.Calls[static_cast<size_t>(op)];
}

bool ConsumeFault(FileOp op, int& err, bool& short_transfer) {
  if (!g_active.load(std::memory_order_relaxed)) return false;
  FaultTable& t = Table();
  std::lock_guard<std::mutex> lock(t.Mutex);
  ++t.Calls[static_cast<size_t>(op)];
  bool fire = false;
  for (size_t i = 0; i < t.Faults.size();) {
    Armed& a = t.Faults[i];
    // Test order matters: a matching call advances Seen even after an earlier fault fired. With
    // two one-shot faults at Nth 1, the first fires on call one, the second on call two with Seen
    // at 2.
    if (a.What.Op != op || ++a.Seen < a.What.Nth || fire) {
      ++i;
      continue;
    }
    fire = true;
    err = a.What.Err;
    short_transfer = a.What.ShortTransfer;
    if (a.What.Repeat) {
      ++i;
    } else {
      // The next fault slides into slot i, so i must not advance.
      t.Faults.erase(t.Faults.begin() + static_cast<ptrdiff_t>(i));
    }
  }
  return fire;
}

}  // namespace owlgate::platform
