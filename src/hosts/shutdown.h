#pragma once
// The signals that end a run: each only asks for the end, and every host
// call that can wait looks at the request and throws ShutdownRequest.

namespace vesko {

// Set from a signal handler; every host call that can wait looks at it.
void request_shutdown() noexcept;
bool shutdown_requested() noexcept;
// SIGINT, SIGTERM and SIGHUP call request_shutdown; SIGPIPE is ignored, so
// that a closed pipe is a failed write.
void install_shutdown_signals();

}  // namespace vesko
