#pragma once
// What the window host's speaker played, read back from SDL's disk audio
// driver: run the program with
//
//   SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=/tmp/run.raw
//
// and the sound card's stream lands in that file as raw signed 16-bit
// native-endian mono samples at 48000 Hz, written at the pace of a real card
// from the moment the window opens. tone_runs cuts it into stretches of one
// frequency (0 = silent):
//
//   std::vector<std::int16_t> s;  read_disk_audio("/tmp/run.raw", s, error);
//   for (const ToneRun& r : tone_runs(s)) ...   // r.start_ms, r.end_ms, r.hz
//   seconds_at(runs, 20.0)                       // how long 20 Hz sounded

#include <cmath>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace vesko::e2e {

constexpr int disk_audio_rate = 48000;

inline bool read_disk_audio(const std::string& path, std::vector<std::int16_t>& out, std::string& error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = path + ": cannot be read";
    return false;
  }
  in.seekg(0, std::ios::end);
  const auto bytes = static_cast<std::size_t>(in.tellg());
  in.seekg(0);
  out.resize(bytes / 2);
  in.read(reinterpret_cast<char*>(out.data()), static_cast<std::streamsize>(out.size() * 2));
  return true;
}

struct ToneRun {
  double start_ms = 0;
  double end_ms = 0;
  double hz = 0;  // 0: silence
};

// Cuts a square-wave recording into runs of one frequency. Each stretch
// between two edges of the wave is half a period; consecutive halves within
// tolerance of each other form one run, whose frequency is measured over its
// whole halves. A run of sound that silence (or the file's end) cuts off
// keeps its cut halves in its time span but not in its measure. A half that
// straddles a change of frequency gives a short run of its own.
inline std::vector<ToneRun> tone_runs(const std::vector<std::int16_t>& s, int rate = disk_audio_rate,
                                      double tolerance = 0.02) {
  auto level = [](std::int16_t v) { return v > 1000 ? 1 : v < -1000 ? -1 : 0; };
  const double ms_per_sample = 1000.0 / rate;
  std::vector<ToneRun> runs;
  bool in_tone = false;  // the last run is one of sound
  long halves = 0;       // its whole halves so far
  double half_samples = 0;
  const std::size_t n = s.size();
  for (std::size_t i = 0; i < n;) {
    const int c = level(s[i]);
    std::size_t j = i;
    while (j < n && level(s[j]) == c) ++j;
    const double start = static_cast<double>(i) * ms_per_sample, end = static_cast<double>(j) * ms_per_sample;
    if (c == 0) {
      runs.push_back({start, end, 0});
      in_tone = false;
    } else {
      const bool whole = i > 0 && j < n && level(s[i - 1]) == -c && level(s[j]) == -c;
      const double hz = rate / (2.0 * static_cast<double>(j - i));
      if (in_tone && (!whole || halves == 0 || std::fabs(hz - runs.back().hz) <= tolerance * runs.back().hz)) {
        runs.back().end_ms = end;
      } else {
        runs.push_back({start, end, -1});
        in_tone = true;
        halves = 0;
        half_samples = 0;
      }
      if (whole) {
        ++halves;
        half_samples += static_cast<double>(j - i);
        runs.back().hz = rate * static_cast<double>(halves) / (2.0 * half_samples);
      }
    }
    i = j;
  }
  // A run of sound too short to hold a whole half keeps hz -1: unmeasured.
  return runs;
}

// Milliseconds of the runs within tolerance of hz (hz 0: of silence).
inline double ms_at(const std::vector<ToneRun>& runs, double hz, double tolerance = 0.02) {
  double total = 0;
  for (const ToneRun& r : runs)
    if (hz == 0 ? r.hz == 0 : std::fabs(r.hz - hz) <= tolerance * hz) total += r.end_ms - r.start_ms;
  return total;
}

}  // namespace vesko::e2e
