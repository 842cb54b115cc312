#pragma once
// One run of the program, the same for every program that sails (vesko, the
// web page): the command line's settings, the scenery with its geographic
// reference, the voyage to replay or to record, the trace and the NMEA
// output, then the host with the rules every host shares around it, the
// loop, and the one orderly end.

#include <functional>
#include <memory>
#include <string>

#include "driver/cli.h"
#include "pc/host.h"
#include "pc/screen.h"

namespace vesko {

// What differs between the programs.
struct Program {
  // The machine the run sails on (a window, a browser tab, a virtual clock),
  // made once the scenery is read and the files are open. Throws RunError
  // when it cannot be made.
  std::function<std::unique_ptr<Host>(const CommandLine&, const Screen&)> make_host;
  // Called once when a replayed voyage is over and the keyboard takes over.
  std::function<void()> replay_over;
  // Where a voyage to replay and the sceneries are looked for, when the
  // program keeps them in folders of its own (the page's files); empty: as
  // given.
  std::string replay_dir, scenery_dir;
};

// Sails the run cl asks for (cl.outcome == run) and returns its exit status;
// a failure has been told on standard error as one line. A ShutdownRequest
// (the window closed, a signal, a used-up script) ends it as Escape does.
int sail(CommandLine cl, const Program& program);

// Tells a failure on standard error as "vesko: message" and gives status.
int report_failure(const std::string& message, int status);

}  // namespace vesko
