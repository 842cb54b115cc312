#pragma once
// The signals that end a run: each only asks for the end, and every host
// call that can wait looks at the request and throws ShutdownRequest.

namespace vesko {

// Set from a signal handler; every host call that can wait looks at it.
void request_shutdown() noexcept;
bool shutdown_requested() noexcept;
void install_shutdown_signals();  // SIGINT, SIGTERM and SIGHUP call request_shutdown

}  // namespace vesko
