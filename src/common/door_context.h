// The door's run-time state, reached through one object.
//
// Every piece of state that lives for the whole run (the door's and the BBS's
// configuration, the caller's settings and record, the open message base, the
// user file, the caller's line, the clock, the console and local screen, the
// keyboard, the exit hooks, and the "installed once" flags that go with them)
// is kept in a slot of the current DoorContext, never in a global or a
// function-local static. Each layer keeps its own state type private and
// reaches it through its existing accessor (Config(), Base(),
// platform::GetClock() ...), which is a thin function over
// DoorContext::Current().Get<T>(). A slot is made on first use by value
// initialisation (T{}), so a state type initialises every member itself.
//
// The door runs in the process's own context from start to exit (it is never
// destroyed: the exit hooks run from it inside Terminate). A test makes a
// fresh one for its lifetime with ScopedDoorContext, so nothing an earlier
// test left behind - a closed-over file, an armed handler, a flag that says a
// hook is already installed - carries over; Reset gives the current context
// that fresh start in place.
//
// One thread only, as the door is.
#ifndef OWLGATE_COMMON_DOOR_CONTEXT_H_
#define OWLGATE_COMMON_DOOR_CONTEXT_H_

#include <cstddef>
#include <memory>
#include <vector>

namespace owlgate {

class DoorContext {
 public:
  DoorContext() = default;
  ~DoorContext();  // Reset
  DoorContext(const DoorContext&) = delete;
  DoorContext& operator=(const DoorContext&) = delete;

  // This context's T, made on first use. T's constructor may itself use
  // other slots.
  template <class T>
  T& Get() {
    const size_t id = SlotId<T>();
    if (id >= slots_.size() || !slots_[id]) {
      auto made = std::make_unique<Holder<T>>();
      if (id >= slots_.size()) slots_.resize(id + 1);
      slots_[id] = std::move(made);
      order_.push_back(id);
    }
    return static_cast<Holder<T>*>(slots_[id].get())->value();
  }

  // Destroys every slot, the newest first, so a slot's destructor may still
  // use the older slots it was made from. A slot a destructor makes anew is
  // destroyed in turn. The next Get of any slot starts from scratch.
  void Reset();

  // The innermost ScopedDoorContext's context, else the process's own.
  static DoorContext& Current();

 private:
  friend class ScopedDoorContext;

  struct SlotBase {
    virtual ~SlotBase() = default;
  };
  template <class T>
  struct Holder final : SlotBase {
    T& value() { return Held; }
    T Held{};
  };

  static size_t NextSlotId();
  // One number per state type, the same in every context.
  template <class T>
  static size_t SlotId() {
    static const size_t id = NextSlotId();
    return id;
  }

  std::vector<std::unique_ptr<SlotBase>> slots_;  // by slot id
  std::vector<size_t> order_;                     // slot ids in order of making
};

// Makes a fresh context current for its lifetime. On the way out the fresh
// context is torn down while still current (slot destructors reach their
// neighbours through the accessors), then the previous one is current again.
// Scopes nest; each ends before the one it was made in.
class ScopedDoorContext {
 public:
  ScopedDoorContext();
  ~ScopedDoorContext();
  ScopedDoorContext(const ScopedDoorContext&) = delete;
  ScopedDoorContext& operator=(const ScopedDoorContext&) = delete;

  DoorContext& context() { return *context_; }

 private:
  std::unique_ptr<DoorContext> context_;
  DoorContext* previous_;
};

}  // namespace owlgate

#endif  // OWLGATE_COMMON_DOOR_CONTEXT_H_
