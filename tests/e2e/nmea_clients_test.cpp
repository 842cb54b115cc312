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
  int rud = 0, rpm = 0, mot = 0;
  double dt = 1, omega = 0, helling = 0;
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
    p.mot = std::stoi(field(l, "mot"));
    p.omega = num(l, "omega");
    p.helling = num(l, "helling");
    double dt = num(l, "dt"), vd = num(l, "vd");
    p.dt = dt;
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

// gpsd takes every fix of a paced headless run at once from two outputs of
// one run: UDP to the loopback's broadcast address (which needs
// SO_BROADCAST, as 255.255.255.255 on a boat's network does) and TCP, where
// gpsd connects as a client. The run is paced at eight times the real
// second (120 passes in 15 s) so that the test stays short; the pacing
// itself is that of --pace real.
TEST(NmeaClients, GpsdTakesEveryFixOfAPacedRunOverUdpBroadcastAndTcp) {
  std::string dir = work_dir("gpsd");
  const int udp = free_port(SOCK_DGRAM), tcp = free_port(SOCK_STREAM), gpsd_port = free_port(SOCK_STREAM);
  const std::string udp_url = "udp://127.255.255.255:" + std::to_string(udp);
  const std::string tcp_url = "tcp://127.0.0.1:" + std::to_string(tcp);
  TracePipe pipe(dir + "/trace.fifo");
  // 2024: gpsd reads a date before its own release as a GPS week rollover
  // and moves it 1024 weeks on, so the headless default would not come back.
  const std::int64_t start = 1717243200;  // 2024-06-01T12:00:00Z
  Child vesko({VESKO_EXE, "--headless", "--no-title", "--seed", "3", "--keys", "dm)z))]]]]{wait 118}", "--trace",
               pipe.path(), "--utc", "2024-06-01T12:00:00Z", "--pace", "8", "--nmea", udp_url, "--nmea", tcp_url},
              dir + "/vesko.log", dir);
  // vesko opens its sockets and waits for the trace's reader: gpsd binds
  // the broadcast address and connects to the TCP server first (a device
  // that refuses it at its start it gives up on).
  for (int i = 0; i < 1000 && !tcp_listening(tcp); ++i) usleep(10000);
  ASSERT_TRUE(tcp_listening(tcp)) << slurp(dir + "/vesko.log");
  const std::string gpsd_exe = access("/usr/sbin/gpsd", X_OK) == 0 ? "/usr/sbin/gpsd" : "gpsd";
  Child gpsd({gpsd_exe, "-N", "-n", "-D", "2", "-S", std::to_string(gpsd_port), "-F", dir + "/gpsd.sock", udp_url,
              tcp_url},
             dir + "/gpsd.log");
  int fd = connect_loopback(gpsd_port, 10);
  ASSERT_GE(fd, 0) << "gpsd does not answer on port " << gpsd_port << ": " << slurp(dir + "/gpsd.log");
  const std::string watch = "?WATCH={\"enable\":true,\"json\":true};";
  ASSERT_EQ(write(fd, watch.data(), watch.size()), static_cast<ssize_t>(watch.size()));
  std::string reports;
  ASSERT_TRUE(read_until(fd, reports, 10, [&](const std::string& t) {
    return t.find("\"class\":\"WATCH\"") != std::string::npos;
  })) << reports;

  // A position 10 deg S with a damaged checksum first: gpsd must drop it, or
  // its taking the voyage's sentences would prove nothing about theirs.
  {
    std::string damaged = with_bad_checksum("GPRMC,120000.00,A,1000.0000,S,00445.0000,E,1.00,90.0,010624,,,A");
    int s = socket(AF_INET, SOCK_DGRAM, 0);
    int on = 1;
    setsockopt(s, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
    sockaddr_in a = loopback(udp);
    a.sin_addr.s_addr = htonl(0x7fffffff);
    sendto(s, damaged.data(), damaged.size(), 0, reinterpret_cast<sockaddr*>(&a), sizeof a);
    close(s);
  }
  pipe.open_reader();
  std::string trace, line;
  const auto began = std::chrono::steady_clock::now();
  auto until = began + std::chrono::seconds(120);
  while (pipe.next_line(vesko, line, until)) trace += line + "\n";
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
  EXPECT_EQ(vesko.wait(), 0) << slurp(dir + "/vesko.log");
  read_until(fd, reports, 2, [](const std::string&) { return false; });  // the last reports
  close(fd);
  gpsd.stop();
  Voyage v = read_voyage(trace);
  ASSERT_EQ(v.passes.size(), 120u);
  // 120 passes of a virtual second at eight to the real one.
  EXPECT_GT(seconds, 119 / 8.0);
  EXPECT_LT(seconds, 120 / 8.0 + 5);

  std::map<std::string, std::size_t> pass_at;
  for (std::size_t i = 0; i < v.passes.size(); ++i) pass_at[utc_text(start + v.passes[i].tod)] = i;
  const GeoReference g = ned_reference();
  std::map<std::string, std::vector<int>> seen;  // device -> reports a pass
  for (const std::string& url : {udp_url, tcp_url}) seen[url].assign(v.passes.size(), 0);
  std::size_t untimed = 0;
  for (const std::string& l : lines_of(reports)) {
    if (l.find("\"class\":\"TPV\"") == std::string::npos) continue;
    EXPECT_GE(json_number(l, "lat"), 0) << "gpsd took the sentence with the damaged checksum: " << l;
    const std::string time = json_text(l, "time");
    // A stream's first GGA comes before any date: that one fix has no time.
    if (time.empty()) {
      ++untimed;
      continue;
    }
    EXPECT_EQ(json_number(l, "status"), 8) << "a simulated fix: " << l;
    auto it = pass_at.find(time);
    ASSERT_NE(it, pass_at.end()) << "a report for no pass: " << l;
    const std::string device = json_text(l, "device");
    ASSERT_TRUE(seen.count(device)) << l;
    const Pass& p = v.passes[it->second];
    ++seen[device][it->second];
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
  EXPECT_LE(untimed, 2u);
  for (const auto& [device, got] : seen)
    for (std::size_t i = 0; i < got.size(); ++i) EXPECT_GT(got[i], 0) << device << ": no report for pass " << i + 1;
}

// The direction a wind of velocity (east, north) comes from.
double from_of(double east, double north) { return compass_of(-east, -north); }

// The sentences of a burst, in their order.
constexpr const char* burst_order[] = {"GPGGA", "GPRMC", "GPVTG", "IIHDT", "IIHDG", "IIVHW", "IIVBW", "IIVLW", "IIROT",
                                       "IIXDR", "WIMWV", "WIMWV", "WIMWD", "WIMDA", "IIRSA", "IIRPM", "IIXDR"};
constexpr std::size_t burst_size = std::size(burst_order);

TEST(NmeaClients, SignalKDecodesEverySentenceToTheTracesValues) {
  std::string dir = work_dir("signalk");
  UdpCapture capture;
  // Astern on the engine first, then under sail and engine with the time
  // step up, and a turn: every value of the feed moves.
  const std::string keys = "a{wait 20}dm)z))]]]]++++{wait 30}..{wait 40}";
  std::string trace = sail_paced(dir, udp_to(capture.port()), {}, nullptr, [&](std::size_t passes, const std::string&) {
    // The bursts before this pass taken before the run goes on: nothing
    // overflows the socket.
    for (int i = 0; i < 5000 && capture.count() < burst_size * (passes - 1); ++i) usleep(1000);
  }, keys);
  const std::vector<std::string>& sentences = capture.finish();
  Voyage v = read_voyage(trace);
  ASSERT_EQ(v.passes.size(), 93u);
  ASSERT_EQ(sentences.size(), burst_size * v.passes.size()) << "one burst a pass";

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
  auto near = [&](const std::string& l, const char* path, double want, double step) {
    EXPECT_NEAR(json_number(l, path), want, step / 2 + 1e-9) << path << " in " << l;
  };
  auto speed_near = [&](const std::string& l, const char* path, double want) { near(l, path, want, 0.01 * knot); };
  // A field of the sentence itself, for those Signal K's parser has no
  // reader for (XDR, VBW).
  auto field_near = [&](const std::string& sentence, std::size_t at, double want, double step) {
    const std::string f = nmea_check::fields(sentence)[at];
    EXPECT_NEAR(std::stod(f), want, step / 2 + 1e-9) << "field " << at << " of " << sentence;
  };
  double log_m = 0;
  bool astern = false, turning = false;
  for (std::size_t i = 0; i < decoded.size(); ++i) {
    const std::string& l = decoded[i];
    const std::string& sentence = sentences[i];
    const std::size_t k = i % burst_size;
    const Pass& p = v.passes[i / burst_size];
    const std::string type = json_text(l, "sentence");
    ASSERT_EQ(type, burst_order[k]) << sentence;
    const bool parsed = l.find("\"error\"") == std::string::npos;
    if (type != "IIXDR" && type != "IIVBW") {
      ASSERT_TRUE(parsed) << sentence << " -> " << l;
    }
    const double h = p.skoers / deg;
    const double wgx = -v.wind * std::sin(p.wkoers / deg), wgy = -v.wind * std::cos(p.wkoers / deg);
    const double cx = p.gx - p.wx, cy = p.gy - p.wy;  // the current the step applied
    if (k == 0) {
      log_m += std::fabs(p.vl) * p.dt;
      astern = astern || p.vl < -0.1;
      turning = turning || std::fabs(p.omega) > 0.5;
    }
    switch (k) {
      case 0:
      case 1: {
        LatLon want = to_latlon(g, p.x, p.y);
        EXPECT_NEAR(json_number(l, "latitude"), want.lat, 0.5e-4 / 60 + 1e-9) << l;
        EXPECT_NEAR(json_number(l, "longitude"), want.lon, 0.5e-4 / 60 + 1e-9) << l;
        if (k == 0) {
          EXPECT_EQ(nmea_check::fields(sentence)[6], "8") << "simulated, as the definition has it";
          break;
        }
        EXPECT_EQ(nmea_check::fields(sentence)[12], "S");
        [[fallthrough]];
      }
      case 2:
        speed_near(l, "navigation.speedOverGround", std::hypot(p.gx, p.gy));
        if (std::hypot(p.gx, p.gy) > 0.05) angle_near(l, "navigation.courseOverGroundTrue", compass_of(p.gx, p.gy));
        break;
      case 3:
        angle_near(l, "navigation.headingTrue", p.skoers);
        break;
      case 4:  // the compass: no variation in the simulator's world
        angle_near(l, "navigation.headingMagnetic", p.skoers);
        angle_near(l, "navigation.headingTrue", p.skoers);
        EXPECT_EQ(json_number(l, "navigation.magneticVariation"), 0) << l;
        break;
      case 5:  // no sign: sternway shows in VBW
        angle_near(l, "navigation.headingTrue", p.skoers);
        speed_near(l, "navigation.speedThroughWater", std::fabs(p.vl));
        break;
      case 6: {  // through the water and over the ground, along and across the heading
        const double vd = -(p.wx * std::cos(h) - p.wy * std::sin(h));  // to port
        field_near(sentence, 1, p.vl / knot, 0.01);
        field_near(sentence, 2, -vd / knot, 0.01);
        field_near(sentence, 4, (p.gx * std::sin(h) + p.gy * std::cos(h)) / knot, 0.01);
        field_near(sentence, 5, (p.gx * std::cos(h) - p.gy * std::sin(h)) / knot, 0.01);
        break;
      }
      case 7:  // the log: the water along the hull, ahead or astern
        near(l, "navigation.log", log_m, 0.001 * 1852);
        near(l, "navigation.trip.log", log_m, 0.001 * 1852);
        break;
      case 8:
        near(l, "navigation.rateOfTurn", p.omega / deg, 0.1 / 60 / deg);
        break;
      case 9:
        EXPECT_EQ(nmea_check::fields(sentence)[4], "ROLL");
        field_near(sentence, 2, p.helling, 0.1);
        break;
      case 10:  // the wind as the moving boat feels it
        angle_near(l, "environment.wind.angleApparent", from_of(wgx - p.gx, wgy - p.gy) - p.skoers);
        speed_near(l, "environment.wind.speedApparent", std::hypot(wgx - p.gx, wgy - p.gy));
        break;
      case 11:  // the wind over the water, which moves with the current
        angle_near(l, "environment.wind.angleTrueWater", from_of(wgx - cx, wgy - cy) - p.skoers);
        speed_near(l, "environment.wind.speedTrue", std::hypot(wgx - cx, wgy - cy));
        break;
      case 12:  // the same wind from north: speedTrue has one meaning
        angle_near(l, "environment.wind.directionTrue", from_of(wgx - cx, wgy - cy));
        near(l, "environment.wind.speedTrue", std::hypot(wgx - cx, wgy - cy), 0.01);  // from its m/s
        break;
      case 13:  // the wind over the ground, by its speed alone
        near(l, "environment.wind.speedOverGround", v.wind, 0.01);
        EXPECT_EQ(l.find("directionTrue"), std::string::npos) << l;
        break;
      case 14:
        EXPECT_NEAR(json_number(l, "steering.rudderAngle") * deg, p.rud, 1e-6) << l;  // its own pi
        break;
      case 15:  // engine 0, the gear in the pitch's sign
        EXPECT_NEAR(json_number(l, "propulsion.engine_0.revolutions"), p.rpm / 60.0, 1e-9) << l;
        EXPECT_EQ(std::stoi(nmea_check::fields(sentence)[4]), p.rpm == 0 ? 0 : 100 * p.mot) << sentence;
        break;
      case 16:
        EXPECT_EQ(nmea_check::fields(sentence)[4], "GEAR#0");
        EXPECT_EQ(std::stoi(nmea_check::fields(sentence)[2]), p.mot) << sentence;
        break;
    }
  }
  EXPECT_TRUE(astern) << "the voyage never went astern";
  EXPECT_TRUE(turning) << "the voyage never turned";
}

std::size_t bursts_in(const std::string& stream) {
  std::size_t n = 0;
  for (std::size_t at = stream.find("$GPGGA"); at != std::string::npos; at = stream.find("$GPGGA", at + 1)) ++n;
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
    EXPECT_EQ(sentences.size(), burst_size * v.passes.size());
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

// gpsbabel reads a captured stream as a track: with GGA first in each burst
// every point has its own time's position (RMC first put each one fix late).
TEST(VoyageGpx, GpsbabelPutsEveryFixOfACapturedStreamAtItsOwnTime) {
  std::string dir = work_dir("babel-stream");
  UdpCapture capture;
  std::string trace = sail_paced(dir, udp_to(capture.port()), {"--utc", "2024-06-01T12:00:00Z"}, nullptr,
                                 [&](std::size_t passes, const std::string&) {
                                   for (int i = 0; i < 5000 && capture.count() < burst_size * (passes - 1); ++i)
                                     usleep(1000);
                                 },
                                 "dm)z))]]]]+++{wait 40}");
  std::string all;
  for (const std::string& s : capture.finish()) all += s;
  {
    std::FILE* f = std::fopen((dir + "/stream.nmea").c_str(), "wb");
    ASSERT_TRUE(f);
    std::fwrite(all.data(), 1, all.size(), f);
    std::fclose(f);
  }
  Voyage v = read_voyage(trace);
  ASSERT_EQ(v.passes.size(), 42u);
  Child babel({"gpsbabel", "-t", "-i", "nmea", "-f", dir + "/stream.nmea", "-o", "unicsv", "-F", dir + "/track.csv"},
              dir + "/babel.log");
  ASSERT_EQ(babel.wait(), 0) << slurp(dir + "/babel.log");
  std::map<std::string, const Pass*> at_time;
  for (const Pass& p : v.passes) {
    std::string when = utc_text(1717243200 + p.tod).substr(0, 19);
    when[4] = when[7] = '/';
    when[10] = ' ';
    at_time[when] = &p;
  }
  const GeoReference g = ned_reference();
  auto rows = lines_of(slurp(dir + "/track.csv"));
  ASSERT_GE(rows.size(), 1 + v.passes.size() - 1) << slurp(dir + "/track.csv");
  std::size_t matched = 0;
  for (std::size_t i = 1; i < rows.size(); ++i) {
    // No,Latitude,Longitude,Altitude,Speed,Course,...,Date,Time: the date and
    // time are the last two columns.
    std::vector<std::string> cols;
    for (std::size_t at = 0;;) {
      std::size_t comma = rows[i].find(',', at);
      cols.push_back(rows[i].substr(at, comma == std::string::npos ? std::string::npos : comma - at));
      if (comma == std::string::npos) break;
      at = comma + 1;
    }
    ASSERT_GE(cols.size(), 5u) << rows[i];
    std::string time = cols.back();
    if (!time.empty() && time.back() == '\r') time.pop_back();
    auto it = at_time.find(cols[cols.size() - 2] + " " + time);
    ASSERT_NE(it, at_time.end()) << "a point at no pass's time: " << rows[i];
    LatLon want = to_latlon(g, it->second->x, it->second->y);
    EXPECT_NEAR(std::stod(cols[1]), want.lat, 0.5e-4 / 60 + 1e-6) << rows[i];
    EXPECT_NEAR(std::stod(cols[2]), want.lon, 0.5e-4 / 60 + 1e-6) << rows[i];
    ++matched;
  }
  // Every pass (the first, whose GGA comes before any date, may be left out).
  EXPECT_GE(matched, v.passes.size() - 1);
}

// gpsbabel, which converts between nearly every GPS format, reads the GPX
// of a voyage back: a point a pass where the trace put it, the nine beacons.
TEST(VoyageGpx, GpsbabelReadsTheTrackAndTheBeacons) {
  std::string dir = work_dir("gpx");
  // The run tells the outside world the time: its trace's start line
  // records it, and gpx takes it from there.
  Result r = run_vesko(dir, {"--headless", "--no-title", "--seed", "3", "--keys", "dm)z))]]]]{wait 40}", "--trace",
                             "trace.jsonl", "--utc", "2024-06-01T12:00:00Z"});
  ASSERT_EQ(r.status, 0) << r.err;
  Voyage v = read_voyage(slurp(dir + "/trace.jsonl"));
  ASSERT_GT(v.passes.size(), 30u);
  EXPECT_NE(slurp(dir + "/trace.jsonl").find("\"utc\": \"2024-06-01T12:00:00Z\"}\n"), std::string::npos);
  const std::string scenery = VESKO_SOURCE_SCENERY_DIR;
  const GeoReference g = ned_reference();
  // The text form names the beacons; the binary scenery is placed by its sidecar.
  for (const std::string& source : {scenery + "/NED.txt", scenery + "/NED"}) {
    SCOPED_TRACE(source);
    Child tool({VESKO_SCENERY_EXE, "gpx", source, "trace.jsonl", "voyage.gpx"}, dir + "/tool.log", dir);
    ASSERT_EQ(tool.wait(), 0) << slurp(dir + "/tool.log");
    // Named after the scenery, not the path it was found at.
    if (source.back() != 't') {
      EXPECT_NE(slurp(dir + "/voyage.gpx").find("<trk><name>NED</name>"), std::string::npos) << slurp(dir + "/voyage.gpx").substr(0, 300);
    }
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
