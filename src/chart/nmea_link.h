#pragma once
// The run's link with the boat's network: every NMEA output, the route
// input, and the steady feed. After each pass the burst goes to every
// output; while the simulation stands (the map, the pause, the help page,
// the dialog) the standing values go out once a second, so that a plotter
// does not take the GPS for lost; before each command the plotter's route
// sentences are checked and handed to the autopilot, and written into the
// voyage being recorded. A replayed voyage's autopilot takes its route from
// the voyage alone.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "chart/nmea.h"
#include "chart/voyage.h"
#include "hosts/decorators.h"
#include "pc/host.h"
#include "state/sim.h"

namespace vesko {

// No route sentence for this long (on the host's clock) and the route is
// gone.
constexpr double route_stale_ms = 10000;

struct NmeaLinkOptions {
  std::vector<NmeaAddress> outputs;
  bool has_input = false;
  NmeaAddress input;  // --nmea-in, UDP
  NmeaMode mode = NmeaMode::simulated;
  GeoReference geo;
  std::int64_t start_utc = 0;
};

class NmeaLink {
 public:
  NmeaLink();
  ~NmeaLink();
  NmeaLink(const NmeaLink&) = delete;
  NmeaLink& operator=(const NmeaLink&) = delete;

  // Opens every socket; false with one line in error when one cannot be.
  bool open(const NmeaLinkOptions& options, std::string& error);

  // The host the program sees: it counts the key tests and reads (where a
  // replayed route sentence falls) and lets the host send the standing
  // values while a key read waits. sim is the run's state.
  Host& host(Host& inner, const Sim& sim);
  // The voyage being recorded, told of every route sentence taken.
  void record_into(VoyageRecorder* recorder) { recorder_ = recorder; }
  // A voyage being replayed: its route sentences instead of the sockets'.
  void replay(std::vector<VoyageSentence> sentences);

  // After a pass that ran the world update: its burst to every output.
  void after_pass(const Sim& sim);
  // Sentences of others (a live race's AIS targets) to every output, beside
  // the own burst.
  void send_also(std::string_view sentences);
  // While the simulation stands: the standing burst, once a second.
  void stand(const Sim& sim);
  // Before a pass's command: the route sentences that came are handed to
  // the autopilot; a route silent for too long is lost.
  void before_command(Sim& sim);

  void set_start_utc(std::int64_t utc) { start_utc_ = utc; }
  const NmeaInputCounts& counts() const { return counts_; }
  // The end of the run, before its host goes: the host is let go, and one
  // line of what came in is returned (empty when nothing did).
  std::string finish();

 private:
  class CountingHost;
  void send(const Sim& sim);
  void take(Sim& sim, const std::string& line, bool record);

  std::vector<std::unique_ptr<NmeaOutput>> outputs_;
  std::unique_ptr<NmeaInput> input_;
  NmeaMode mode_ = NmeaMode::simulated;
  GeoReference geo_;
  std::int64_t start_utc_ = 0;
  double log_m_ = 0;
  Host* clock_ = nullptr;
  double last_burst_ms_ = 0;
  double last_route_ms_ = 0;
  std::unique_ptr<CountingHost> counting_;
  VoyageRecorder* recorder_ = nullptr;
  bool replaying_ = false;
  std::vector<VoyageSentence> replayed_;
  std::size_t next_replayed_ = 0;
  NmeaInputCounts counts_;
  std::vector<std::string> lines_;
};

}  // namespace vesko
