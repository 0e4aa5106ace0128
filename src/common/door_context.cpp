#include "common/door_context.h"

namespace owlgate {
namespace {

// The current context; null until the first use makes the process's own.
DoorContext* g_current = nullptr;
size_t g_slot_count = 0;

}  // namespace

DoorContext::~DoorContext() { Reset(); }

void DoorContext::Reset() {
  while (!order_.empty()) {
    const size_t id = order_.back();
    order_.pop_back();
    // Taken out of its slot first: a destructor that reaches its own slot
    // again gets a new one (destroyed by a later round), never the dying one.
    std::unique_ptr<SlotBase> dying = std::move(slots_[id]);
    dying.reset();
  }
  slots_.clear();
}

DoorContext& DoorContext::Current() {
  // The process's context is never destroyed: exit hooks run from it at the
  // very end, after static destructors could have run.
  if (g_current == nullptr) g_current = new DoorContext;
  return *g_current;
}

size_t DoorContext::NextSlotId() { return g_slot_count++; }

ScopedDoorContext::ScopedDoorContext()
    : context_(std::make_unique<DoorContext>()), previous_(&DoorContext::Current()) {
  g_current = context_.get();
}

ScopedDoorContext::~ScopedDoorContext() {
  context_->Reset();
  g_current = previous_;
}

}  // namespace owlgate
