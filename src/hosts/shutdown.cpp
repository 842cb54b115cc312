#include <atomic>
#include <csignal>

#include "pc/host.h"
#include "hosts/shutdown.h"
#include "util/files.h"

namespace vesko {
namespace {
std::atomic<bool> requested{false};
extern "C" void on_signal(int) { requested.store(true); }
}  // namespace

void request_shutdown() noexcept { requested.store(true); }
bool shutdown_requested() noexcept { return requested.load(); }

void install_shutdown_signals() {
  // The other signals that end a program take its temporary files with it;
  // a write to a closed pipe (SIGPIPE ignored) fails like any other write
  // and ends the run in order with one line.
  remove_temporaries_on_signals();
  struct sigaction sa{};
  sa.sa_handler = on_signal;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGTERM, &sa, nullptr);
  // The terminal went away: end in order as well, so that what the run has
  // recorded is written out instead of lost with the process.
  sigaction(SIGHUP, &sa, nullptr);
}

}  // namespace vesko
