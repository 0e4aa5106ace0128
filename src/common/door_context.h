// The door's process-lifetime state, reached through one object.
//
// One door process serves one caller on one node, from start-up to exit.
// What lives that long is kept in a slot of the current DoorContext, never
// in a global or a function-local static; each layer keeps its state type
// private and reaches it through its accessor (Config(), Settings(),
// platform::GetClock() ...), a thin function over
// DoorContext::Current().Get<T>(). A slot is made on first use by value
// initialisation (T{}), so a state type initialises every member itself.
//
// What one operation uses is not here: it flows as arguments. A download is
// a DownloadCycle (packet type, work area, packet state, and references to
// the caller's settings, table and mail store); a reply import is a
// ReplyImport holding its reply index, caller and one MessageBase per
// subboard; a MessageBase is a value its user opens, and every message-base
// and member function takes the file or base it works on; an outside
// program's run returns its RunResult.
//
// The slots, by layer:
//   platform  the clock; the console (standard error) and the local screen;
//             the keyboard; the caller's line; the exit hooks Terminate
//             runs; the tally of file system calls (a cost that tests
//             hold to a budget).
//   terminal  the line's charset and carrier state, the remote link and its
//             streams, the local ANSI interpreter, the one progress bar on
//             screen, the caller's time and idle limits.
//   sharedfile  lock patience and the multinode flag (LockLayer); the locks
//             the process holds, by order (the lock-order check must see
//             every base at once); the nesting of file-error traps (the
//             engine is reached from every layer, so a trap cannot be
//             handed down to it).
//   bbsdata   CONFIG.SL2 and NODES.SL2 as read, USER.SL2 with the caller's
//             record, SUBBOARD.SL2 as loaded.
//   msgbase   the registry of live MessageBases: Terminate leaves through
//             _exit, which runs no destructor, so its hook closes every
//             open base and gives back its locks.
//   door      the door's configuration and flags (ANSI, remote, SWAP,
//             TIME), the caller's settings from OWLGATE.USR and subboard
//             table from OWLGATE.SUB (one caller per process; D and U hand
//             them on by reference), whether a failed log write was told.
//   external  the command processor found once; a malformed
//             OWLGATE_ARCHIVER_SECONDS told once.
//
// Process-wide state outside the context, each for a reason the context
// cannot meet:
//   - signal flags (the hang-up flag, the supervised child's stop request
//     and its self-pipe): written by signal handlers, which may touch only
//     a volatile sig_atomic_t or write(2) to a descriptor;
//   - the terminal's cooked settings and the previous fatal-signal actions
//     (platform/keyboard): put back by a crash handler or at std::exit,
//     after any context may be gone;
//   - fault injection's table (platform/fault_injection): armed by a test
//     across contexts and read by the file layer at exit, so never
//     destroyed;
//   - this file's own current-context pointer and slot numbering.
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
