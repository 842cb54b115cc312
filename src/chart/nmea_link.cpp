/*
 * Ties a running simulation to its NMEA sockets: a burst of sentences goes to every output after a
 * pass, and incoming lines are parsed, with accepted route sentences going to the autopilot and
 * the recorder. The wrapped host gives the clock for all timing and the key count by which
 * replayed sentences are placed. So host() has to come before the run: without a clock, standing
 * bursts and the stale-route check are skipped. finish() drops that host again.
 */
#include "chart/nmea_link.h"

#include <cmath>
#include <utility>

#include "sim/autopilot.h"

namespace vesko {

// Counts every key test that finds no key and every key read, as a voyage
// counts them, and hands the host the standing feed for its waits.
class NmeaLink::CountingHost : public HostDecorator {
 public:
  CountingHost(Host& inner, NmeaLink& link, const Sim& sim) : HostDecorator(inner) {
    inner.while_waiting([&link, &sim] { link.stand(sim); });
  }
  // The callback holds references to the link and the sim, so it is taken back before either can
  // go.
  ~CountingHost() override { inner().while_waiting(nullptr); }
  bool key_waiting() override {
    const bool waiting = inner().key_waiting();
    // A test that finds a key is not counted, because the read that fetches the key counts itself:
    // two empty tests, a hit and its read make 3.
    if (!waiting) ++taken;
    return waiting;
  }
  int read_key() override {
    const int code = inner().read_key();
    ++taken;
    return code;
  }
  long taken = 0;
};

NmeaLink::NmeaLink() = default;
NmeaLink::~NmeaLink() = default;

bool NmeaLink::open(const NmeaLinkOptions& o, std::string& error) {
  for (const NmeaAddress& a : o.outputs) {
    auto out = NmeaOutput::open(a, error);
    if (!out) return false;
    outputs_.push_back(std::move(out));
  }
  if (o.has_input) {
    input_ = NmeaInput::open(o.input, error);
    if (!input_) return false;
  }
  mode_ = o.mode;
  geo_ = o.geo;
  start_utc_ = o.start_utc;
  return true;
}

Host& NmeaLink::host(Host& inner, const Sim& sim) {
  counting_ = std::make_unique<CountingHost>(inner, *this, sim);
  clock_ = &inner;
  last_burst_ms_ = inner.clock_ms();
  return *counting_;
}

void NmeaLink::replay(std::vector<VoyageSentence> sentences) {
  replaying_ = true;
  replayed_ = std::move(sentences);
  next_replayed_ = 0;
}

void NmeaLink::send(const Sim& sim) {
  NmeaFix fix = nmea_fix(sim, geo_, start_utc_);
  fix.log_m = log_m_;
  const std::string burst = nmea_burst(fix, mode_);
  for (auto& out : outputs_) out->send(burst);
  // Any burst restarts the second, so stand() only sends after 1000 ms without one.
  if (clock_) last_burst_ms_ = clock_->clock_ms();
}

void NmeaLink::send_also(std::string_view sentences) {
  for (auto& out : outputs_) out->send(sentences);
}

void NmeaLink::after_pass(const Sim& sim) {
  // The log counts the water that passed along the hull in the step, ahead
  // or astern.
  log_m_ += std::fabs(sim.boat.vl) * sim.ctl.dt;
  send(sim);
}

void NmeaLink::stand(const Sim& sim) {
  if (outputs_.empty() || !clock_ || clock_->clock_ms() - last_burst_ms_ < 1000) return;
  send(sim);
}

void NmeaLink::take(Sim& sim, const std::string& line, bool record) {
  if (line == "lost") {
    route_lost(sim);
  } else {
    RouteFix fix;
    switch (parse_route_sentence(line, fix)) {
      case RouteParse::route:
        ++counts_.used;
        take_route(sim, fix);
        if (clock_) last_route_ms_ = clock_->clock_ms();
        break;
      case RouteParse::other:
        ++counts_.ignored;
        return;
      case RouteParse::damaged:
        ++counts_.damaged;
        return;
    }
  }
  // Ignored and damaged lines have returned above, so the voyage receives only accepted route
  // sentences and "lost".
  if (record && recorder_) recorder_->sentence(line);
}

void NmeaLink::before_command(Sim& sim) {
  if (replaying_) {
    const long taken = counting_ ? counting_->taken : 0;
    // Relies on the sentences being in order of at: with 5, 5, 9 and a count of 6, the first two
    // are taken and the third waits.
    while (next_replayed_ < replayed_.size() && replayed_[next_replayed_].at <= taken)
      take(sim, replayed_[next_replayed_++].text, true);
    return;
  }
  lines_.clear();
  for (auto& out : outputs_) out->receive(lines_, counts_);
  if (input_) input_->receive(lines_, counts_);
  for (std::string& line : lines_) {
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
    // "lost" is the voyage's own word, never a sentence.
    if (line == "lost") {
      ++counts_.damaged;
      continue;
    }
    take(sim, line, true);
  }
  // Silence of exactly 10000 ms still keeps the route. Passing "lost" through take() records the
  // loss too, which a replay needs since it returns before this check.
  if (sim.helm.route_known && clock_ && clock_->clock_ms() - last_route_ms_ > route_stale_ms)
    take(sim, "lost", true);
}

std::string NmeaLink::finish() {
  // Runs the wrapper's destructor, which still calls the inner host, so that host must be alive
  // here.
  counting_.reset();
  clock_ = nullptr;
  if (counts_.total() == 0 || replaying_) return {};
  return "NMEA in: " + std::to_string(counts_.used) + " route sentences used, " + std::to_string(counts_.ignored) +
         " others ignored, " + std::to_string(counts_.damaged) + " damaged, " + std::to_string(counts_.too_long) +
         " too long";
}

}  // namespace vesko
