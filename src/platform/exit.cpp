#include "platform/exit.h"

#include <signal.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "common/door_context.h"
#include "platform/console.h"

namespace owlgate::platform {

namespace {

struct Hooks {
  int NextId = 1;
  std::vector<std::pair<int, ExitHook>> List;  // in order of installation
  std::function<void(int)> Interceptor;
};

Hooks& GetHooks() { return DoorContext::Current().Get<Hooks>(); }

std::function<void(int)>& TerminateInterceptor() { return GetHooks().Interceptor; }

volatile std::sig_atomic_t g_hangup = 0;

extern "C" void OnHangupSignal(int) { g_hangup = 1; }

}  // namespace

int AddExitHook(ExitHook hook) {
  Hooks& h = GetHooks();
  int id = h.NextId++;
  h.List.emplace_back(id, std::move(hook));
  return id;
}

void RemoveExitHook(int id) {
  Hooks& h = GetHooks();
  for (auto it = h.List.begin(); it != h.List.end(); ++it) {
    if (it->first == id) {
      h.List.erase(it);
      return;
    }
  }
}

void Terminate(int code) {
  Hooks& h = GetHooks();
  // Each hook is taken off the list before it runs: a hook that itself
  // stops the program (a write error while closing a file) re-enters here
  // and the remaining hooks still run exactly once.
  while (!h.List.empty()) {
    ExitHook hook = std::move(h.List.back().second);
    h.List.pop_back();
    if (hook) hook();
  }
  std::fflush(stdout);
  std::fflush(stderr);
  if (TerminateInterceptor()) {
    TerminateInterceptor()(code & 0xFF);
    std::abort();  // an interceptor that returns broke its contract
  }
  // _exit, not exit: static objects are not torn down in an order nobody
  // chose while the door still holds files; the hooks did the closing.
  _exit(code & 0xFF);
}

void SetTerminateInterceptor(std::function<void(int)> interceptor) {
  TerminateInterceptor() = std::move(interceptor);
}

void RuntimeStop(int error_number) {
  OperatorMessage("Runtime error " + std::to_string(error_number));
  Terminate(error_number);
}

void StopOnError(DosStatus status) {
  if (!status.ok()) RuntimeStop(status.code());
}

bool StopOnError(DosStatus status, DosError answer) {
  if (status.ok()) return true;
  if (status.code() == answer) return false;
  RuntimeStop(status.code());
}

void InstallSignalHandlers() {
  struct sigaction ign {};
  ign.sa_handler = SIG_IGN;
  sigemptyset(&ign.sa_mask);
  sigaction(SIGPIPE, &ign, nullptr);
  struct sigaction hup {};
  hup.sa_handler = OnHangupSignal;
  sigemptyset(&hup.sa_mask);
  // No SA_RESTART: a blocked poll or write returns EINTR so the door sees
  // the hang-up at once instead of after its next key.
  hup.sa_flags = 0;
  sigaction(SIGHUP, &hup, nullptr);
  sigaction(SIGTERM, &hup, nullptr);
}

bool HangupSignalled() { return g_hangup != 0; }

void ResetHangupSignalForTest() { g_hangup = 0; }

}  // namespace owlgate::platform
