#pragma once
// The scenes the pass and paint benchmarks share: the bundled NED at the
// built-in start and at its busiest spots, and two generated sceneries of
// 2700 lines that put every line in view.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "scenery/scenery.h"
#include "state/sim.h"

namespace vesko::bench {

// The fastest of the repetitions, reported beside the median: on a shared
// machine the load of others only ever adds time.
inline double fastest(const std::vector<double>& v) {
  return v.empty() ? 0 : *std::min_element(v.begin(), v.end());
}

struct Scene {
  std::string name;
  std::shared_ptr<const Scenery> world;
  double x, y, skoers, vis;  // boat position (km), heading, visibility
  bool full_scan;            // a full scan in every pass (else only the candidates)
  bool scale;                // bearing scale shown
};

// 2700 lines across the view ahead, point to point in a zigzag from 30 m out
// to 1.2 km, 150 to 1000 m high: every line is in view and gives a wall that
// spans most of the window, so the draw table fills with the first 200 and
// the painting is as heavy as a scenery can make it.
inline void front_2700(Scenery& w) {
  w = Scenery{};
  w.filename = "front_2700";
  w.npunt = max_points;
  w.nlyn = max_lines;
  for (int i = 0; i < max_points; ++i) {
    const double d = 0.03 + 1.2 * i / max_points;
    const double half = 0.3 + 0.7 * ((i * 37) % 100) / 100.0;
    w.x[i] = 10000 + static_cast<int>(std::lround((i % 2 == 0 ? -half : half) * 100));
    w.y[i] = 10000 + static_cast<int>(std::lround(d * 100));
    w.h[i] = 150 + (i * 37) % 850;
  }
  for (int i = 0; i < max_lines; ++i) {
    w.p1[i] = i;
    w.p2[i] = (i + 1) % max_points;
  }
}

// The most work one pass can be given: 2500 lines that lie in the view
// square at a visibility of 15 km, 12 to 16.5 km ahead and 1 m high, so each
// is turned, measured, clipped at the side and often at the far edge, and
// then dropped below the sea horizon; after them 200 walls as in front_2700.
// Every line is examined and the table is full at the end.
inline void hidden_front_2700(Scenery& w) {
  w = Scenery{};
  w.filename = "hidden_front_2700";
  w.npunt = max_points;
  w.nlyn = max_lines;
  constexpr int inner = 1150, outer = 1150, hidden_lines = 2500;
  for (int i = 0; i < inner; ++i) {
    w.x[i] = 10000 - 1400 + (i * 2801 / inner) % 2801;
    w.y[i] = 10000 + 1200 + (i * 13) % 250;
    w.h[i] = 1;
  }
  for (int i = 0; i < outer; ++i) {
    const int p = inner + i;
    const int off = 1550 + (i * 7) % 150;
    w.x[p] = 10000 + (i % 2 == 0 ? -off : off);
    w.y[p] = 10000 + 1400 + (i * 11) % 250;
    w.h[p] = 1;
  }
  for (int i = 0; i < hidden_lines; ++i) {
    w.p1[i] = i % inner;
    w.p2[i] = inner + (i * 7) % outer;
  }
  constexpr int first = inner + outer;  // 400 points for 200 walls
  for (int k = 0; k < max_points - first; ++k) {
    const double d = 0.03 + 0.5 * k / (max_points - first);
    const double half = 0.3 + 0.7 * ((k * 37) % 100) / 100.0;
    w.x[first + k] = 10000 + static_cast<int>(std::lround((k % 2 == 0 ? -half : half) * 100));
    w.y[first + k] = 10000 + static_cast<int>(std::lround(d * 100));
    w.h[first + k] = 150 + (k * 37) % 850;
  }
  for (int k = 0; k < max_lines - hidden_lines; ++k) {
    w.p1[hidden_lines + k] = first + 2 * k;
    w.p2[hidden_lines + k] = first + 2 * k + 1;
  }
}

// Every scene; the NED ones only when the bundled scenery is there.
inline std::vector<Scene> scenes() {
  std::vector<Scene> out;
  const std::string path = std::string(VESKO_SOURCE_DIR) + "/sceneries/NED";
  auto ned = std::make_shared<Scenery>();
  std::string error;
  if (laden(path, *ned, error)) {
    ned->filename = "NED";
    // The built-in start as the program opens, then the busiest spots a
    // search over a 1 km grid of the whole scenery and eight headings found
    // (most walls, then the slowest view), and every line in the view square.
    out.push_back({"NED_start", ned, 158.7, 214.51, 270, 2, false, false});
    out.push_back({"NED_start_fullscan", ned, 158.7, 214.51, 270, 2, true, false});
    out.push_back({"NED_busy_vis5", ned, 255.2, 258.45, 90, 5, true, false});
    out.push_back({"NED_busy_vis15", ned, 104.2, 76.45, 45, 15, true, true});
    out.push_back({"NED_busy_vis50", ned, 105.2, 83.45, 135, 50, true, true});
    out.push_back({"NED_all_lines_vis400", ned, 158.7, 214.51, 270, 400, true, true});
  } else {
    std::fprintf(stderr, "%s: the NED scenes are left out\n", error.c_str());
  }
  auto front = std::make_shared<Scenery>();
  front_2700(*front);
  out.push_back({"front_2700", front, 100, 100, 0, 2, true, true});
  auto worst = std::make_shared<Scenery>();
  hidden_front_2700(*worst);
  out.push_back({"hidden_front_2700", worst, 100, 100, 0, 15, true, true});
  return out;
}

}  // namespace vesko::bench
