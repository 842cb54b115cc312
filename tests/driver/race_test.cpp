#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "chart/nmea_link.h"
#include "chart/trace.h"
#include "driver/race_run.h"
#include "driver/voyage_run.h"
#include "hosts/headless_host.h"
#include "scenery/georef.h"
#include "scenery/scenery.h"
#include "util/version.h"

namespace vesko {
namespace {

const std::string ned = std::string(VESKO_SOURCE_DIR) + "/sceneries/NED";

// Across the Marsdiep 0.5 km west of the start, a mark 1.5 km on, a finish
// line 2.5 km on: a motor boat heading west sails it straight.
const char* course_text =
    "scenery NED\n"
    "start 158.2 213.6 158.2 215.2\n"
    "mark 156.5 214.2 port\n"
    "finish 155.5 213.6 155.5 215.2\n";

Scenery scenery() {
  Scenery w;
  std::string error;
  EXPECT_TRUE(laden(ned, w, error)) << error;
  w.filename = "NED";
  return w;
}

std::string temp_file(const std::string& name) {
  return testing::TempDir() + "/vesko-race-" + name + "-" + std::to_string(getpid());
}

// A voyage file as --record writes one, with these keys (and lines of
// route sentences among them).
std::string write_voyage(const std::string& name, const std::string& keys) {
  VoyageHeader h;
  h.version = VESKO_VERSION;
  h.scenery = "NED";
  h.start_x = 158.7, h.start_y = 214.51;
  h.seed = 5;
  h.title = false;
  h.course = "t.course";
  h.countdown = 60;
  const std::string path = temp_file(name);
  std::ofstream(path) << voyage_header_text(h) << keys << "\nend\n";
  return path;
}

// The positions of the passes of a trace.
std::vector<std::pair<double, double>> positions(const std::vector<std::string>& lines) {
  std::vector<std::pair<double, double>> out;
  for (const std::string& l : lines) {
    double x, y;
    if (l.find("\"pass\"") != std::string::npos && trace_number(l, "xloc", x) && trace_number(l, "yloc", y))
      out.push_back({x, y});
  }
  return out;
}

// The voyage replayed as vesko --replay sails it headless: its trace.
std::vector<std::string> replay(const std::string& voyage) {
  CommandLine cl;
  std::vector<KeyToken> keys;
  std::vector<VoyageSentence> sentences;
  std::uint64_t hash = 0;
  std::string error;
  EXPECT_TRUE(read_replay(voyage, cl, keys, hash, error, &sentences)) << error;
  auto sim = std::make_unique<Sim>();
  sim->world = scenery();
  Screen screen;
  HeadlessHost host(screen, KeyScript(std::move(keys)), HeadlessOptions{});
  NmeaLink link;
  EXPECT_TRUE(link.open(nmea_options(cl, GeoReference{}), error)) << error;
  link.replay(std::move(sentences));
  RunConfig config = run_config(cl, GeoReference{});
  connect_nmea(link, config);
  std::vector<std::string> lines;
  Trace trace([&](std::string_view l) { lines.emplace_back(l); });
  try {
    run_simulation(*sim, screen, link.host(host, *sim), config, &trace);
  } catch (const ShutdownRequest&) {
  }
  return lines;
}

TEST(Ghosts, EachSailsPassForPassAsItsOwnReplay) {
  const Scenery world = scenery();
  Course course;
  std::string error;
  ASSERT_TRUE(parse_course(course_text, "t.course", world, course, error)) << error;
  const RaceTimes times{60, 0};
  // A voyage that turns, trims, looks about and takes a radio bearing, so
  // that its own random draws and its view's shore distance differ from
  // another yacht's, and sails a plotter's route for a while.
  const std::string keys =
      "dm{wait 20}.....{wait 30}/r5{wait 40}z)))]]{wait 30}4{wait 60}g{wait 20}\n"
      "{nmea $GPAPB,A,A,0.010,R,N,V,V,200.0,T,WP1,200.0,T,200.0,T*39}\nA{wait 45}";
  const std::string path = write_voyage("ghost", keys);
  Voyage voyage;
  ASSERT_TRUE(read_voyage(path, voyage, error)) << error;

  ASSERT_EQ(voyage.sentences.size(), 1u);
  const auto replay_trace = replay(path);
  const auto replayed = positions(replay_trace);
  EXPECT_NE(replay_trace[replay_trace.size() - 10].find("\"autopilot\": 1"), std::string::npos)
      << "the route did not steer";
  const GhostTrack track = sail_ghost(world, voyage, course, times);
  ASSERT_EQ(track.passes.size(), replayed.size());
  for (std::size_t i = 0; i < replayed.size(); ++i) {
    EXPECT_EQ(track.passes[i].x1, replayed[i].first) << "pass " << i + 1;
    EXPECT_EQ(track.passes[i].y1, replayed[i].second) << "pass " << i + 1;
  }

  // In a race beside another yacht it is where its replay is, pass for pass,
  // and leaves the water after its last pass.
  Race race(course, times, {track});
  auto sim = std::make_unique<Sim>();
  sim->world = world;
  Screen screen;
  std::vector<KeyToken> own;
  ASSERT_TRUE(parse_key_script("s)){wait 300}", own, error));
  HeadlessHost host(screen, KeyScript(std::move(own)), HeadlessOptions{});
  RunConfig config;
  config.seed = 5;
  config.seed_given = true;
  config.show_title = false;
  config.start_x = 158.7, config.start_y = 214.51;
  config.race = &race;
  std::vector<std::pair<double, double>> seen;
  std::vector<bool> afloat;
  config.after_pass = [&](const Sim& s) {
    ASSERT_EQ(s.fleet.rivals.size(), 1u);
    afloat.push_back(s.fleet.rivals[0].afloat);
    seen.push_back({s.fleet.rivals[0].xloc, s.fleet.rivals[0].yloc});
  };
  try {
    run_simulation(*sim, screen, host, config, nullptr);
  } catch (const ShutdownRequest&) {
  }
  ASSERT_GT(seen.size(), replayed.size());
  for (std::size_t i = 0; i < replayed.size(); ++i) {
    ASSERT_TRUE(afloat[i]) << "pass " << i + 1;
    EXPECT_EQ(seen[i], replayed[i]) << "pass " << i + 1;
  }
  EXPECT_FALSE(afloat[replayed.size()]);
}

TEST(Ghosts, AGhostStopsSomeWhileAfterItsFinishAndWritesNoPicture) {
  const Scenery world = scenery();
  Course course;
  std::string error;
  ASSERT_TRUE(parse_course(course_text, "t.course", world, course, error)) << error;
  // Full ahead due west without wander or current: across the start and
  // the finish within half an hour; the voyage would go on for a day.
  const std::string picture = temp_file("shot.png");
  const std::string path = write_voyage("long", "Kcdm{shot " + picture + "}{wait 86400}");
  Voyage voyage;
  ASSERT_TRUE(read_voyage(path, voyage, error)) << error;
  const GhostTrack track = sail_ghost(world, voyage, course, RaceTimes{60, 0});
  Racer racer;
  std::vector<RaceEvent> events;
  std::size_t finished = 0;
  for (const GhostPass& p : track.passes) {
    judge_step(course, RaceTimes{60, 0}, racer, p.x0, p.y0, p.t0, p.x1, p.y1, p.t1, events);
    if (finished == 0 && racer.stage == Racer::done) finished = &p - &track.passes[0] + 1;
  }
  ASSERT_GT(finished, 0u);
  EXPECT_EQ(track.passes.size(), finished + ghost_passes_after_finish);
  EXPECT_NE(access(picture.c_str(), F_OK), 0) << "a ghost's {shot} wrote a picture";
}

}  // namespace
}  // namespace vesko
