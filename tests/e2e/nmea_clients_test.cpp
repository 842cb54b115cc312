// The NMEA output as real clients that no one here wrote read it: gpsd (what
// most Linux chart plotters take their position from) and Signal K's NMEA
// 0183 parser (what many boat servers and phone apps run), both on loopback.

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <ctime>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <netinet/tcp.h>

#include "child_process.h"
#include "nmea_check.h"
#include "run_vesko.h"
#include "scenery/georef.h"

namespace vesko::e2e {
namespace {

constexpr double pi = 3.14159265358979323846;
constexpr double knot = 1852.0 / 3600;  // m/s

// A voyage on NED: engine full ahead, jib and mainsail set and sheeted in,
// ten seconds a pass, long enough to sail ten minutes.
const std::string voyage_keys = "dm)z))]]]]+++++++++{wait 130}";

// One pass of the trace with what the sentences of that pass imply.
struct Pass {
  long tod = 0;
  double x = 0, y = 0, skoers = 0, vl = 0, wkoers = 0;
  int rud = 0, rpm = 0;
  double gx = 0, gy = 0;  // over the ground, m/s, from the step's displacement
  double wx = 0, wy = 0;  // through the water, m/s, from vl, vd and the heading
};

struct Voyage {
  double wind = 0;
  std::vector<Pass> passes;
};

double num(const std::string& line, const char* key) { return std::stod(field(line, key)); }

Voyage read_voyage(const std::string& trace_text) {
  Voyage v;
  auto trace = lines_of(trace_text);
  auto start = events(trace, "start");
  if (start.empty()) return v;
  v.wind = num(start[0], "wind");
  double px = num(start[0], "xloc"), py = num(start[0], "yloc");
  for (const std::string& l : events(trace, "pass")) {
    Pass p;
    p.tod = std::stol(field(l, "tod"));
    p.x = num(l, "xloc");
    p.y = num(l, "yloc");
    p.skoers = num(l, "skoers");
    p.vl = num(l, "vl");
    p.wkoers = num(l, "wkoers");
    p.rud = std::stoi(field(l, "rud"));
    p.rpm = std::stoi(field(l, "rpm"));
    double dt = num(l, "dt"), vd = num(l, "vd");
    p.gx = (p.x - px) * 1000 / dt;
    p.gy = (p.y - py) * 1000 / dt;
    // Along the heading and, for positive vd, to port of it.
    double h = p.skoers * pi / 180;
    p.wx = p.vl * std::sin(h) - vd * std::cos(h);
    p.wy = p.vl * std::cos(h) + vd * std::sin(h);
    px = p.x;
    py = p.y;
    v.passes.push_back(p);
  }
  return v;
}

GeoReference ned_reference() {
  GeoReference g;
  std::string error;
  EXPECT_TRUE(read_georef(std::string(VESKO_SOURCE_SCENERY_DIR) + "/NED", g, error)) << error;
  EXPECT_TRUE(g.present);
  return g;
}

// The difference of two directions in degrees, -180 .. 180.
double angle_diff(double a, double b) { return std::remainder(a - b, 360.0); }

double compass_of(double east, double north) {
  double a = std::atan2(east, north) * 180 / pi;
  return a < 0 ? a + 360 : a;
}

std::string utc_text(std::int64_t t) {
  std::time_t tt = static_cast<std::time_t>(t);
  std::tm tm{};
  gmtime_r(&tt, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S.000Z", &tm);
  return buf;
}

// Takes every datagram sent to its loopback port while a run goes on.
class UdpCapture {
 public:
  UdpCapture() {
    fd_ = socket(AF_INET, SOCK_DGRAM, 0);
    int size = 1 << 22;
    setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
    sockaddr_in a = loopback(0);
    socklen_t len = sizeof a;
    bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    reader_ = std::thread([this] {
      char buf[2048];
      while (!stop_) {
        pollfd p{fd_, POLLIN, 0};
        if (poll(&p, 1, 50) <= 0) continue;
        ssize_t n = recv(fd_, buf, sizeof buf, 0);
        if (n > 0) {
          datagrams_.emplace_back(buf, static_cast<std::size_t>(n));
          ++count_;
        }
      }
    });
  }
  ~UdpCapture() {
    finish();
    close(fd_);
  }
  int port() const { return port_; }
  std::size_t count() const { return count_; }
  // Stops after the datagrams still on their way; then what came.
  const std::vector<std::string>& finish() {
    if (reader_.joinable()) {
      usleep(200000);
      stop_ = true;
      reader_.join();
    }
    return datagrams_;
  }

 private:
  int fd_ = -1, port_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<std::size_t> count_{0};
  std::thread reader_;
  std::vector<std::string> datagrams_;
};

// A sentence whose checksum is one bit off.
std::string with_bad_checksum(const std::string& body) {
  unsigned sum = 0;
  for (unsigned char c : body) sum ^= c;
  char tail[8];
  std::snprintf(tail, sizeof tail, "*%02X\r\n", (sum ^ 1) & 0xff);
  return "$" + body + tail;
}

// Sails the voyage with the sentences going to 127.0.0.1:udp_port and the
// trace through a pipe; after each pass line of the trace, paced(k, line) is
// called with the number of passes so far, so that the test can wait for a
// client to take the passes before it before the run goes further (the
// burst of pass k may still be on its way: the trace line is written
// first). Returns the trace.
std::string sail_paced(const std::string& dir, const std::string& nmea, const std::vector<std::string>& extra,
                       const std::function<void()>& before,
                       const std::function<void(std::size_t, const std::string&)>& paced,
                       const std::string& keys = voyage_keys) {
  TracePipe pipe(dir + "/trace.fifo");
  std::vector<std::string> args = {VESKO_EXE, "--headless", "--no-title", "--seed", "3", "--keys", keys,
                                   "--trace", pipe.path(), "--nmea", nmea};
  args.insert(args.end(), extra.begin(), extra.end());
  Child vesko(args, dir + "/vesko.log", dir);
  if (before) before();
  pipe.open_reader();
  std::string trace, line;
  std::size_t passes = 0;
  // A run that stops going (a client that blocks it) fails here, not by
  // the test's time limit.
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (pipe.next_line(vesko, line, until)) {
    trace += line + "\n";
    if (line.find("\"event\": \"pass\"") != std::string::npos && paced) paced(++passes, line);
  }
  if (std::chrono::steady_clock::now() >= until) {
    ADD_FAILURE() << "the run stopped after " << passes << " passes";
    vesko.stop();
  }
  EXPECT_EQ(vesko.wait(), 0) << slurp(dir + "/vesko.log");
  return trace;
}

std::string udp_to(int port) { return "udp://127.0.0.1:" + std::to_string(port); }

TEST(NmeaClients, GpsdFollowsTheVoyageOnTheChart) {
  std::string dir = work_dir("gpsd");
  int udp = free_port(SOCK_DGRAM), tcp = free_port(SOCK_STREAM);
  // Debian installs it in /usr/sbin, which a user's PATH may leave out.
  const std::string gpsd_exe = access("/usr/sbin/gpsd", X_OK) == 0 ? "/usr/sbin/gpsd" : "gpsd";
  Child gpsd({gpsd_exe, "-N", "-n", "-D", "2", "-S", std::to_string(tcp), "-F", dir + "/gpsd.sock",
              "udp://127.0.0.1:" + std::to_string(udp)},
             dir + "/gpsd.log");
  int fd = connect_loopback(tcp, 10);
  ASSERT_GE(fd, 0) << "gpsd does not answer on port " << tcp << ": " << slurp(dir + "/gpsd.log");
  const std::string watch = "?WATCH={\"enable\":true,\"json\":true};";
  ASSERT_EQ(write(fd, watch.data(), watch.size()), static_cast<ssize_t>(watch.size()));
  std::string reports;
  // Sentences sent before gpsd confirms the watch are lost to it.
  ASSERT_TRUE(read_until(fd, reports, 10, [](const std::string& t) { return t.find("\"class\":\"WATCH\"") != std::string::npos; }))
      << reports;

  // A position 10 deg S with a damaged checksum first: gpsd must drop it, or
  // its taking the voyage's sentences would prove nothing about theirs.
  std::string damaged = with_bad_checksum("GPRMC,120000.00,A,1000.0000,S,00445.0000,E,1.00,90.0,010624,,,A");
  {
    int s = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a = loopback(udp);
    sendto(s, damaged.data(), damaged.size(), 0, reinterpret_cast<sockaddr*>(&a), sizeof a);
    close(s);
  }

  // 2024: gpsd reads a date before its own release as a GPS week rollover
  // and moves it 1024 weeks on, so the headless default would not come back.
  const std::int64_t start = 1717243200;  // 2024-06-01T12:00:00Z
  // gpsd reports a pass's fix at the latest when the next pass begins a new
  // cycle: at pass k, wait for the report of pass k - 2.
  std::vector<long> tods;
  bool in_step = true;
  std::string trace = sail_paced(dir, udp_to(udp), {"--utc", "2024-06-01T12:00:00Z"}, nullptr,
                                 [&](std::size_t passes, const std::string& line) {
                                   tods.push_back(std::stol(field(line, "tod")));
                                   if (passes < 3 || !in_step) return;
                                   const std::string time = "\"time\":\"" + utc_text(start + tods[passes - 3]);
                                   in_step = read_until(fd, reports, 10, [&](const std::string& t) {
                                     return t.find(time) != std::string::npos;
                                   });
                                 });
  EXPECT_TRUE(in_step) << "gpsd fell behind";
  read_until(fd, reports, 1, [](const std::string&) { return false; });  // the last reports
  Voyage v = read_voyage(trace);
  ASSERT_GT(v.passes.size(), 100u);
  ASSERT_GE(v.passes.back().tod, 600);
  close(fd);
  gpsd.stop();

  std::map<std::string, std::size_t> pass_at;
  for (std::size_t i = 0; i < v.passes.size(); ++i) pass_at[utc_text(start + v.passes[i].tod)] = i;
  const GeoReference g = ned_reference();
  std::vector<int> seen(v.passes.size(), 0);
  std::vector<double> headings;
  for (const std::string& l : lines_of(reports)) {
    if (l.find("\"class\":\"ATT\"") != std::string::npos) headings.push_back(json_number(l, "heading"));
    if (l.find("\"class\":\"TPV\"") == std::string::npos) continue;
    EXPECT_GE(json_number(l, "lat"), 0) << "gpsd took the sentence with the damaged checksum: " << l;
    std::string time = json_text(l, "time");
    auto it = pass_at.find(time);
    ASSERT_NE(it, pass_at.end()) << "a report for no pass: " << l;
    const Pass& p = v.passes[it->second];
    ++seen[it->second];
    LatLon want = to_latlon(g, p.x, p.y);
    EXPECT_NEAR(json_number(l, "lat"), want.lat, 2e-6) << l;
    EXPECT_NEAR(json_number(l, "lon"), want.lon, 2e-6) << l;
    double sog = std::hypot(p.gx, p.gy);
    // Knots to 0.01 in the sentence, m/s to 0.001 from gpsd.
    EXPECT_NEAR(json_number(l, "speed"), sog, 0.005 * knot + 0.0006) << l;
    if (sog > 0.05) {
      EXPECT_NEAR(angle_diff(json_number(l, "track"), compass_of(p.gx, p.gy)), 0, 0.051) << l;
    }
  }
  for (std::size_t i = 0; i < seen.size(); ++i) EXPECT_GT(seen[i], 0) << "no report for pass " << i + 1;
  ASSERT_EQ(headings.size(), v.passes.size());
  for (std::size_t i = 0; i < headings.size(); ++i)
    EXPECT_NEAR(angle_diff(headings[i], v.passes[i].skoers), 0, 0.051) << "pass " << i + 1;

  // For the record: where a plotter puts the start and the yacht ten minutes on.
  long ten_minutes = v.passes.front().tod;
  for (const Pass& p : v.passes)
    if (ten_minutes < 600) ten_minutes = p.tod;
  for (const std::string& l : lines_of(reports)) {
    std::string time = json_text(l, "time");
    if (l.find("\"TPV\"") != std::string::npos && l.find("\"mode\":3") != std::string::npos &&
        (time.find(utc_text(start + v.passes.front().tod)) != std::string::npos ||
         time.find(utc_text(start + ten_minutes)) != std::string::npos))
      std::printf("gpsd: %s\n", l.c_str());
  }
}

// The direction a wind of velocity (east, north) comes from.
double from_of(double east, double north) { return compass_of(-east, -north); }

TEST(NmeaClients, SignalKDecodesEverySentenceToTheTracesValues) {
  std::string dir = work_dir("signalk");
  UdpCapture capture;
  std::string trace = sail_paced(dir, udp_to(capture.port()), {}, nullptr, [&](std::size_t passes, const std::string&) {
    // The bursts before this pass taken before the run goes on: nothing
    // overflows the socket.
    for (int i = 0; i < 5000 && capture.count() < 10 * (passes - 1); ++i) usleep(1000);
  });
  const std::vector<std::string>& sentences = capture.finish();
  Voyage v = read_voyage(trace);
  ASSERT_FALSE(v.passes.empty());
  ASSERT_EQ(sentences.size(), 10 * v.passes.size()) << "one burst of ten sentences a pass";

  // What the clients forgive, the project's own check does not.
  std::string all;
  for (const std::string& s : sentences) {
    EXPECT_EQ(nmea_check::problem(s), "") << s;
    all += s;
  }
  {
    std::FILE* f = std::fopen((dir + "/sentences.txt").c_str(), "wb");
    ASSERT_TRUE(f);
    std::fwrite(all.data(), 1, all.size(), f);
    std::fclose(f);
  }
  Child node({"node", std::string(VESKO_NODE_DIR) + "/decode_nmea.js", dir + "/sentences.txt"}, dir + "/decoded.jsonl",
             VESKO_NODE_DIR);
  ASSERT_EQ(node.wait(), 0) << slurp(dir + "/decoded.jsonl");
  auto decoded = lines_of(slurp(dir + "/decoded.jsonl"));
  ASSERT_EQ(decoded.size(), sentences.size());

  const GeoReference g = ned_reference();
  const double deg = 180 / pi;
  // Angles to the sentence's 0.1 degree, speeds to its 0.01 knot (m/s 0.01).
  auto angle_near = [&](const std::string& l, const char* path, double want_deg) {
    double got = json_number(l, path) * deg;
    EXPECT_NEAR(angle_diff(got, want_deg), 0, 0.0501) << path << " in " << l;
  };
  auto speed_near = [&](const std::string& l, const char* path, double want, double step = 0.01 * knot) {
    EXPECT_NEAR(json_number(l, path), want, step / 2 + 1e-9) << path << " in " << l;
  };
  for (std::size_t i = 0; i < decoded.size(); ++i) {
    const std::string& l = decoded[i];
    ASSERT_EQ(l.find("\"error\""), std::string::npos) << sentences[i] << " -> " << l;
    const Pass& p = v.passes[i / 10];
    const std::string type = json_text(l, "sentence");
    const double wgx = -v.wind * std::sin(p.wkoers / deg), wgy = -v.wind * std::cos(p.wkoers / deg);
    const double cx = p.gx - p.wx, cy = p.gy - p.wy;  // the current the step applied
    switch (i % 10) {
      case 0:
      case 1: {
        EXPECT_EQ(type, i % 10 == 0 ? "GPRMC" : "GPGGA");
        LatLon want = to_latlon(g, p.x, p.y);
        EXPECT_NEAR(json_number(l, "latitude"), want.lat, 0.5e-4 / 60 + 1e-9) << l;
        EXPECT_NEAR(json_number(l, "longitude"), want.lon, 0.5e-4 / 60 + 1e-9) << l;
        if (i % 10 == 1) break;
        [[fallthrough]];
      }
      case 2:
        if (i % 10 == 2) {
          EXPECT_EQ(type, "GPVTG");
        }
        speed_near(l, "navigation.speedOverGround", std::hypot(p.gx, p.gy));
        if (std::hypot(p.gx, p.gy) > 0.05) angle_near(l, "navigation.courseOverGroundTrue", compass_of(p.gx, p.gy));
        break;
      case 3:
        EXPECT_EQ(type, "IIHDT");
        angle_near(l, "navigation.headingTrue", p.skoers);
        break;
      case 4:
        EXPECT_EQ(type, "IIVHW");
        angle_near(l, "navigation.headingTrue", p.skoers);
        speed_near(l, "navigation.speedThroughWater", p.vl);
        break;
      case 5:  // the wind as the moving boat feels it
        EXPECT_EQ(type, "WIMWV");
        angle_near(l, "environment.wind.angleApparent", from_of(wgx - p.gx, wgy - p.gy) - p.skoers);
        speed_near(l, "environment.wind.speedApparent", std::hypot(wgx - p.gx, wgy - p.gy));
        break;
      case 6:  // the wind over the water, which moves with the current
        EXPECT_EQ(type, "WIMWV");
        angle_near(l, "environment.wind.angleTrueWater", from_of(wgx - cx, wgy - cy) - p.skoers);
        speed_near(l, "environment.wind.speedTrue", std::hypot(wgx - cx, wgy - cy));
        break;
      case 7:
        EXPECT_EQ(type, "WIMWD");
        angle_near(l, "environment.wind.directionTrue", p.wkoers);
        speed_near(l, "environment.wind.speedTrue", v.wind, 0.01);
        break;
      case 8:
        EXPECT_EQ(type, "IIRSA");
        EXPECT_NEAR(json_number(l, "steering.rudderAngle") * deg, p.rud, 1e-9) << l;
        break;
      case 9:
        EXPECT_EQ(type, "IIRPM");
        EXPECT_NEAR(json_number(l, "propulsion.engine_1.revolutions"), p.rpm / 60.0, 1e-9) << l;
        break;
    }
  }
}

std::size_t bursts_in(const std::string& stream) {
  std::size_t n = 0;
  for (std::size_t at = stream.find("$GPRMC"); at != std::string::npos; at = stream.find("$GPRMC", at + 1)) ++n;
  return n;
}

TEST(NmeaClients, TcpServesTwoReadersAtOnceAndDropsOneThatNeverReads) {
  std::string dir = work_dir("tcp");
  const int port = free_port(SOCK_STREAM);
  int readers[2] = {-1, -1}, stalled = -1;
  std::string got[2];
  std::atomic<std::size_t> bursts[2] = {0, 0};
  std::vector<std::thread> threads;
  int stalled_state_late = -1;
  std::string trace = sail_paced(
      dir, "tcp://127.0.0.1:" + std::to_string(port), {},
      [&] {
        // All three connect while vesko waits for its trace's reader; the
        // third keeps a small receive buffer and never reads.
        for (int& fd : readers) fd = connect_loopback(port, 10);
        stalled = connect_loopback(port, 10, 4096);
        ASSERT_GE(readers[0], 0);
        ASSERT_GE(readers[1], 0);
        ASSERT_GE(stalled, 0);
        for (int k = 0; k < 2; ++k)
          threads.emplace_back([&, k] {
            char buf[65536];
            for (ssize_t n; (n = read(readers[k], buf, sizeof buf)) > 0;) {
              got[k].append(buf, static_cast<std::size_t>(n));
              bursts[k] = bursts_in(got[k]);
            }
          });
      },
      [&](std::size_t passes, const std::string&) {
        for (int i = 0; i < 5000 && (bursts[0] + 1 < passes || bursts[1] + 1 < passes); ++i) usleep(1000);
        if (passes == 850) {
          tcp_info info{};
          socklen_t len = sizeof info;
          getsockopt(stalled, IPPROTO_TCP, TCP_INFO, &info, &len);
          stalled_state_late = info.tcpi_state;
        }
      },
      "dm)z))]]]]{wait 900}");
  for (std::thread& t : threads) t.join();
  Voyage v = read_voyage(trace);
  ASSERT_GE(v.passes.size(), 900u);

  // Both readers took every burst, whole and in order.
  for (const std::string& stream : got) {
    auto sentences = nmea_check::split(stream);
    EXPECT_EQ(sentences.size(), 10 * v.passes.size());
    for (const std::string& s : sentences) ASSERT_EQ(nmea_check::problem(s), "") << s;
  }
  EXPECT_EQ(got[0], got[1]);
  // The run went on past the stalled client, which was let go long before
  // the end (reset: what the kernel held for it is thrown away), having
  // had at most the voyage's start.
  EXPECT_EQ(stalled_state_late, TCP_CLOSE);
  std::string stalled_got;
  read_until(stalled, stalled_got, 5, [](const std::string&) { return false; });
  EXPECT_LT(stalled_got.size(), got[0].size() / 2) << stalled_got.size() << " of " << got[0].size();
  EXPECT_EQ(got[0].compare(0, stalled_got.size(), stalled_got), 0) << "what it did get is the voyage's start";
  for (int fd : readers) close(fd);
  close(stalled);
}

// gpsbabel, which converts between nearly every GPS format, reads the GPX
// of a voyage back: a point a pass where the trace put it, the nine beacons.
TEST(VoyageGpx, GpsbabelReadsTheTrackAndTheBeacons) {
  std::string dir = work_dir("gpx");
  Result r = run_vesko(dir, {"--headless", "--no-title", "--seed", "3", "--keys", "dm)z))]]]]{wait 40}", "--trace",
                             "trace.jsonl"});
  ASSERT_EQ(r.status, 0) << r.err;
  Voyage v = read_voyage(slurp(dir + "/trace.jsonl"));
  ASSERT_GT(v.passes.size(), 30u);
  const std::string scenery = VESKO_SOURCE_SCENERY_DIR;
  const GeoReference g = ned_reference();
  // The text form names the beacons; the binary scenery is placed by its sidecar.
  for (const std::string& source : {scenery + "/NED.txt", scenery + "/NED"}) {
    SCOPED_TRACE(source);
    Child tool({VESKO_SCENERY_EXE, "gpx", source, "trace.jsonl", "voyage.gpx", "--utc", "2024-06-01T12:00:00Z"},
               dir + "/tool.log", dir);
    ASSERT_EQ(tool.wait(), 0) << slurp(dir + "/tool.log");
    Child track({"gpsbabel", "-t", "-i", "gpx", "-f", dir + "/voyage.gpx", "-o", "unicsv", "-F", dir + "/track.csv"},
                dir + "/babel.log");
    ASSERT_EQ(track.wait(), 0) << slurp(dir + "/babel.log");
    Child points({"gpsbabel", "-w", "-i", "gpx", "-f", dir + "/voyage.gpx", "-o", "unicsv", "-F", dir + "/wpt.csv"},
                 dir + "/babel.log");
    ASSERT_EQ(points.wait(), 0) << slurp(dir + "/babel.log");
    auto rows = lines_of(slurp(dir + "/track.csv"));
    ASSERT_EQ(rows.size(), 1 + v.passes.size()) << rows[0];
    EXPECT_EQ(rows[0], "No,Latitude,Longitude,Date,Time\r");
    for (std::size_t i = 1; i < rows.size(); ++i) {
      double lat = 0, lon = 0;
      char date[16] = {}, time[16] = {};
      ASSERT_EQ(std::sscanf(rows[i].c_str(), "%*d,%lf,%lf,%15[^,],%15[^\r]", &lat, &lon, date, time), 4) << rows[i];
      const Pass& p = v.passes[i - 1];
      LatLon want = to_latlon(g, p.x, p.y);
      EXPECT_NEAR(lat, want.lat, 0.6e-6) << rows[i];
      EXPECT_NEAR(lon, want.lon, 0.6e-6) << rows[i];
      std::string when = std::string(date) + " " + time;  // gpsbabel writes 2024/06/01,12:00:01
      std::string want_when = utc_text(1717243200 + p.tod).substr(0, 19);
      want_when[4] = want_when[7] = '/';
      want_when[10] = ' ';
      EXPECT_EQ(when, want_when) << rows[i];
    }
    auto waypoints = lines_of(slurp(dir + "/wpt.csv"));
    EXPECT_EQ(waypoints.size(), 1u + 9u);
    bool named = source.back() == 't';
    EXPECT_EQ(slurp(dir + "/wpt.csv").find("\"Lange Jaap\"") != std::string::npos, named);
  }
}

// A scenery whose names hold bytes that are not UTF-8, a track far off to
// the east and one beyond the pole: libxml2's xmllint finds the GPX
// well-formed, and gpsbabel reads every point that lies on the earth.
TEST(VoyageGpx, AlwaysWellFormedWithPositionsInRange) {
  std::string dir = work_dir("gpx-odd");
  std::ofstream(dir + "/odd.txt") << "scenery Odd\xff\xc3(\nreference-latitude 60\norigin 10 60\npoint 0 0 0 5\n"
                                     "point 1 100 0 5 Li\xe9ht-beacon\nbeacon 1 1\n";
  std::ofstream trace(dir + "/trace.jsonl");
  for (int i = 0; i < 5; ++i)
    trace << "{\"event\": \"pass\", \"tod\": " << i << ", \"xloc\": " << 90000 + i << ", \"yloc\": "
          << (i == 4 ? 4000 : 0) << "}\n";
  trace.close();
  Child tool({VESKO_SCENERY_EXE, "gpx", "odd.txt", "trace.jsonl", "odd.gpx"}, dir + "/tool.log", dir);
  ASSERT_EQ(tool.wait(), 0) << slurp(dir + "/tool.log");
  Child lint({"xmllint", "--noout", dir + "/odd.gpx"}, dir + "/lint.log");
  EXPECT_EQ(lint.wait(), 0) << slurp(dir + "/lint.log");
  Child track({"gpsbabel", "-t", "-i", "gpx", "-f", dir + "/odd.gpx", "-o", "unicsv", "-F", dir + "/track.csv"},
              dir + "/babel.log");
  ASSERT_EQ(track.wait(), 0) << slurp(dir + "/babel.log");
  const auto rows = lines_of(slurp(dir + "/track.csv"));
  ASSERT_EQ(rows.size(), 1u + 4u);
  for (std::size_t i = 1; i < rows.size(); ++i) {
    double lat = 0, lon = 0;
    ASSERT_EQ(std::sscanf(rows[i].c_str(), "%*d,%lf,%lf", &lat, &lon), 2) << rows[i];
    EXPECT_LE(std::fabs(lat), 90);
    EXPECT_GE(lon, -180);
    EXPECT_LT(lon, 180);
  }
}

}  // namespace
}  // namespace vesko::e2e
