#pragma once
// The trace of a run, one JSON object a line: its start, every pass, its end.
// The writer is what vesko --trace writes; the readers take such a file
// apart again for the map and the GPX track.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "state/sim.h"

namespace vesko {

// JSON Lines trace of a run. Each line goes to write whole, newline and
// all; end_of_pass runs after each pass line and after the end line (where a
// file is flushed, and a write that failed throws).
class Trace {
 public:
  explicit Trace(std::function<void(std::string_view)> write, std::function<void()> end_of_pass = {})
      : write_(std::move(write)), end_of_pass_(std::move(end_of_pass)) {}
  // utc: the UTC time at the start, when the run tells the outside world
  // the time (a run without it keeps its start line as it always was).
  void start(const Sim& sim, unsigned seed, std::optional<std::int64_t> utc = std::nullopt);
  void pass(const Sim& sim, int walls);
  // A race event, a line of its own after the pass line it happened in:
  // what (start, mark, finish, false start, ...), which mark, when (run
  // seconds) and where.
  void race(long iter, const std::string& what, int mark, double time, double x, double y);
  // In a live race, another yacht's report taken in this pass: its id and
  // name, the pass it was sailing and where it was then.
  void rival(long iter, const std::string& id, const std::string& name, long pass, double x, double y);
  // The race's result, for the end line: how the own yacht's race ended
  // (finished, racing, ...), its place, its time after the start signal
  // (when finished), the marks it rounded, whether it started too early.
  struct RaceResult {
    std::string outcome;
    int place = 0;
    double elapsed = -1;
    int marks = 0;
    bool false_start = false;
  };
  void race_result(const RaceResult& result) { result_ = result; }
  void end();

 private:
  std::function<void(std::string_view)> write_;
  std::function<void()> end_of_pass_;
  long passes_ = 0;
  std::optional<RaceResult> result_;
};

// The largest trace the tools read (some million passes); a larger one is
// refused.
inline constexpr std::size_t max_trace_bytes = std::size_t{1} << 30;

// The number after "key": in one line of a vesko --trace file; false when
// the key is missing or its value is no finite number.
bool trace_number(std::string_view line, std::string_view key, double& v);
// The text after "key": "..." in one line (no escapes in it); false when
// the key is missing or its value is no plain string.
bool trace_text(std::string_view line, std::string_view key, std::string& v);

// The positions (xloc, yloc) of a run's trace, in order; false with
// "file:line: problem".
bool read_track(std::string_view text, const std::string& file, std::vector<std::pair<double, double>>& track,
                std::string& error);

}  // namespace vesko
