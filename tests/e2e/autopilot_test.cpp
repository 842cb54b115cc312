// The autopilot steered by a real route source: a Signal K server (the
// npm package signalk-server, pinned in tests/node) reads vesko's NMEA over
// TCP, the test gives it a destination through its course API, and its
// signalk-to-nmea0183 plugin sends the route (APB, RMB, XTE) back on the
// same connection. The voyage records the sentences that steered it, and a
// replay sails it again exactly, with no server.

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <string>
#include <vector>


#include "child_process.h"
#include "run_vesko.h"
#include "scenery/georef.h"

namespace vesko::e2e {
namespace {

// One HTTP/1.0 request to 127.0.0.1:port; the response's body, or "" when
// none came or the status was not 2xx.
std::string http(int port, const std::string& method, const std::string& path, const std::string& body = "") {
  const int fd = connect_loopback(port, 1);
  if (fd < 0) return "";
  std::string request = method + " " + path + " HTTP/1.0\r\nHost: 127.0.0.1\r\n";
  if (!body.empty())
    request += "Content-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) + "\r\n";
  request += "\r\n" + body;
  if (write(fd, request.data(), request.size()) != static_cast<ssize_t>(request.size())) {
    close(fd);
    return "";
  }
  std::string response;
  read_until(fd, response, 5, [](const std::string&) { return false; });
  close(fd);
  if (response.compare(0, 10, "HTTP/1.1 2") != 0 && response.compare(0, 10, "HTTP/1.0 2") != 0) return "";
  const std::size_t at = response.find("\r\n\r\n");
  return at == std::string::npos ? "" : response.substr(at + 4);
}

std::vector<std::string> pass_lines(const std::string& trace) { return events(lines_of(trace), "pass"); }

TEST(Autopilot, SailsToTheWaypointOfASignalKServerAndItsVoyageReplaysExactly) {
  const std::string dir = work_dir("autopilot");
  const std::string node_dir = VESKO_NODE_DIR;
  if (access((node_dir + "/node_modules/signalk-server/package.json").c_str(), R_OK) != 0)
    GTEST_SKIP() << "signalk-server is not installed in " << node_dir << " (scripts/setup.sh installs it)";
  const int nmea_port = free_port(SOCK_STREAM), http_port = free_port(SOCK_STREAM);

  GeoReference g;
  std::string error;
  ASSERT_TRUE(read_georef(std::string(VESKO_SOURCE_SCENERY_DIR) + "/NED", g, error)) << error;
  // 0.4 km north-east of the start, across the tide: the boat sets off
  // heading west.
  const double wx = 158.7 + 0.28, wy = 214.51 + 0.28;
  const LatLon waypoint = to_latlon(g, wx, wy);

  // Six passes a second: the route sentences, which the server makes at
  // most twice a second, come well within the autopilot's ten seconds of
  // the run's clock.
  TracePipe pipe(dir + "/trace.fifo");
  Child vesko({VESKO_EXE, "--headless", "--no-title", "--seed", "3", "--pace", "6", "--nmea",
               "tcp://127.0.0.1:" + std::to_string(nmea_port), "--keys", "dm{wait 40}A{wait 190}", "--trace",
               pipe.path(), "--record", "voyage.txt"},
              dir + "/vesko.log", dir);
  Child server({"node", node_dir + "/signalk_server.js", dir + "/signalk", std::to_string(http_port),
                std::to_string(nmea_port)},
               dir + "/signalk.log", node_dir);
  // vesko waits for the trace's reader with its socket open: the server
  // connects to it first, so that it has every fix from the first on.
  bool server_up = false;
  for (int i = 0; i < 600 && !server_up; ++i) {
    server_up = !http(http_port, "GET", "/signalk").empty();
    if (!server_up) usleep(100000);
  }
  ASSERT_TRUE(server_up) << slurp(dir + "/signalk.log");
  pipe.open_reader();

  std::string trace, line;
  bool course_set = false;
  long set_at = 0;
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(180);
  while (pipe.next_line(vesko, line, until)) {
    trace += line + "\n";
    if (course_set || line.find("\"event\": \"pass\"") == std::string::npos) continue;
    // Once the server knows where the boat is, the destination.
    if (http(http_port, "GET", "/signalk/v1/api/vessels/self/navigation/position").find("latitude") ==
        std::string::npos)
      continue;
    char body[160];
    std::snprintf(body, sizeof body, "{\"position\":{\"latitude\":%.7f,\"longitude\":%.7f}}", waypoint.lat,
                  waypoint.lon);
    course_set =
        http(http_port, "PUT", "/signalk/v2/api/vessels/self/navigation/course/destination", body).find("COMPLETED") !=
        std::string::npos;
    set_at = std::lround(json_number(line, "iter"));
  }
  ASSERT_TRUE(course_set) << slurp(dir + "/signalk.log");
  EXPECT_LT(set_at, 30) << "the destination was set too late for the key at pass 43";
  ASSERT_EQ(vesko.wait(), 0) << slurp(dir + "/vesko.log");
  server.stop();
  const std::vector<std::string> sailed = pass_lines(trace);
  ASSERT_EQ(sailed.size(), 233u);

  // Engaged at the key, on the route until the plotter's destination was
  // reached, then holding the last heading; the closest the boat came.
  double closest = 1e9;
  int engaged_at = -1, arrived_at = -1;
  for (std::size_t i = 0; i < sailed.size(); ++i) {
    const double d = std::hypot(json_number(sailed[i], "xloc") - wx, json_number(sailed[i], "yloc") - wy);
    closest = std::min(closest, d);
    const double mode = json_number(sailed[i], "autopilot");
    if (mode == 1 && engaged_at < 0) engaged_at = static_cast<int>(i);
    if (mode == 2 && engaged_at >= 0 && arrived_at < 0) arrived_at = static_cast<int>(i);
  }
  EXPECT_EQ(engaged_at, 42) << "engaged in the pass of the key";
  EXPECT_GT(arrived_at, engaged_at) << "never arrived";
  EXPECT_LT(closest * 1000, 100) << "metres from the waypoint at the closest";
  std::printf("autopilot: engaged at pass %d, arrived at pass %d, closest %.1f m\n", engaged_at + 1, arrived_at + 1,
              closest * 1000);
  std::fflush(stdout);  // before the replay's fork

  // The voyage holds the sentences that steered it; its replay, with no
  // server and no socket, is the same voyage pass for pass.
  const std::string voyage = slurp(dir + "/voyage.txt");
  EXPECT_NE(voyage.find("{nmea $IIAPB,"), std::string::npos) << voyage.substr(0, 400);
  EXPECT_NE(voyage.find("{nmea $IIRMB,"), std::string::npos);
  Result replay = run_vesko(dir, {"--headless", "--replay", "voyage.txt", "--trace", "replay.jsonl"});
  ASSERT_EQ(replay.status, 0) << replay.err;
  EXPECT_EQ(pass_lines(slurp(dir + "/replay.jsonl")), sailed);
}

}  // namespace
}  // namespace vesko::e2e

namespace vesko::e2e {
namespace {

constexpr int yellow = 14;

bool has_colour(const std::vector<std::uint8_t>& page, int x0, int y0, int x1, int y1, int colour) {
  for (int y = y0; y <= y1; ++y)
    for (int x = x0; x <= x1; ++x)
      if (page[static_cast<std::size_t>(y * 640 + x)] == colour) return true;
  return false;
}

// Whether a UDP socket is bound to the port (on any address), as the
// kernel lists them: waiting for that takes nothing from the socket.
bool udp_bound(int port) {
  char hex[8];
  std::snprintf(hex, sizeof hex, ":%04X ", port);
  return slurp("/proc/net/udp").find(hex) != std::string::npos;
}

std::string sentence(const std::string& body) {
  unsigned sum = 0;
  for (unsigned char c : body) sum ^= c;
  char tail[8];
  std::snprintf(tail, sizeof tail, "*%02X\r\n", sum);
  return "$" + body + tail;
}

// A plotter's route over UDP (--nmea-in), among what else comes: the route
// steers, the rest is counted; when the plotter falls silent the autopilot
// lets go after ten seconds of the run's clock, with a line in the view,
// and the recorded voyage replays the same.
TEST(Autopilot, TakesTheRouteOverUdpCountsTheRestAndLetsGoWhenThePlotterFallsSilent) {
  const std::string dir = work_dir("autopilot-udp");
  const int port = free_port(SOCK_DGRAM);
  TracePipe pipe(dir + "/trace.fifo");
  // The route's sentences all come before the first pass; A at pass 4, H
  // at pass 22.
  Child vesko({VESKO_EXE, "--headless", "--no-title", "--seed", "3", "--nmea-in",
               "udp://127.0.0.1:" + std::to_string(port), "--keys",
               "dm{wait 1}A{wait 2}{shot on.png}{wait 10}{shot lost.png}{wait 5}H{wait 3}{shot held.png}{wait 2}",
               "--trace", pipe.path(), "--record", "voyage.txt"},
              dir + "/vesko.log", dir);
  {
    // vesko has its socket and waits for the trace's reader.
    int s = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a = loopback(port);
    const std::string apb = sentence("GPAPB,A,A,0.010,R,N,V,V,90.0,T,WP1,90.0,T,90.0,T");
    const std::vector<std::string> datagrams = {
        apb,
        sentence("GPRMC,120000.00,A,5258.7380,N,00445.2986,E,1.00,90.0,010624,,,A"),  // another: ignored
        "$GPAPB,A,A,0.010,R,N,V,V,90.0,T,WP1,90.0,T,90.0,T*00\r\n",                  // damaged
        "$GPXTE,A,A,0.010,R,N\r\n",                                                   // no checksum: damaged
        std::string(300, 'x') + "\r\n" + sentence("GPXTE,A,A,0.020,R,N"),             // too long, then one more
    };
    for (int i = 0; i < 1000 && !udp_bound(port); ++i) usleep(10000);
    ASSERT_TRUE(udp_bound(port)) << slurp(dir + "/vesko.log");
    for (const std::string& d : datagrams) sendto(s, d.data(), d.size(), 0, reinterpret_cast<sockaddr*>(&a), sizeof a);
    close(s);
  }
  pipe.open_reader();
  std::string trace, line;
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (pipe.next_line(vesko, line, until)) trace += line + "\n";
  ASSERT_EQ(vesko.wait(), 0);
  EXPECT_EQ(slurp(dir + "/vesko.log"),
            "vesko: NMEA in: 2 route sentences used, 1 others ignored, 2 damaged, 1 too long\n");
  const std::vector<std::string> passes = pass_lines(trace);
  ASSERT_EQ(passes.size(), 27u);
  std::string modes;
  for (const std::string& p : passes) {
    const std::string m = field(p, "autopilot");
    modes += m.empty() ? "-" : m;
  }
  // Off until A (pass 4), on the route, lost when ten seconds have passed
  // since the sentences came (before the first pass), then holding the
  // heading from H (pass 22).
  EXPECT_EQ(modes, "---" + std::string(8, '1') + std::string(10, '0') + std::string(6, '2'));
  // The line in the view: while on the route, after the loss, on a heading.
  auto line_in_view = [&](const char* png) { return has_colour(read_page(dir + "/" + png), 160, 18, 480, 30, yellow); };
  EXPECT_TRUE(line_in_view("on.png"));
  EXPECT_TRUE(line_in_view("lost.png"));
  EXPECT_TRUE(line_in_view("held.png"));
  EXPECT_NE(slurp(dir + "/voyage.txt").find("{nmea lost}"), std::string::npos);

  Result replay = run_vesko(dir, {"--headless", "--replay", "voyage.txt", "--trace", "replay.jsonl"});
  ASSERT_EQ(replay.status, 0) << replay.err;
  EXPECT_EQ(replay.err, "") << "a replay reads no socket and counts nothing";
  EXPECT_EQ(pass_lines(slurp(dir + "/replay.jsonl")), passes);
}

}  // namespace
}  // namespace vesko::e2e
