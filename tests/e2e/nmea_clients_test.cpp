// The NMEA output as real clients that no one here wrote read it: gpsd (what
// most Linux chart plotters take their position from) and Signal K's NMEA
// 0183 parser (what many boat servers and phone apps run), both on loopback.

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <ctime>
#include <map>
#include <string>
#include <thread>
#include <vector>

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
        if (n > 0) datagrams_.emplace_back(buf, static_cast<std::size_t>(n));
      }
    });
  }
  ~UdpCapture() {
    finish();
    close(fd_);
  }
  int port() const { return port_; }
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

std::vector<std::string> run_voyage(const std::string& dir, int udp_port, const std::vector<std::string>& extra = {}) {
  std::vector<std::string> args = {"--headless", "--no-title", "--seed", "3", "--keys", voyage_keys,
                                   "--trace", "trace.jsonl", "--nmea", "udp://127.0.0.1:" + std::to_string(udp_port)};
  args.insert(args.end(), extra.begin(), extra.end());
  Result r = run_vesko(dir, args);
  EXPECT_EQ(r.status, 0) << r.err;
  return {};
}

TEST(NmeaClients, GpsdFollowsTheVoyageOnTheChart) {
  std::string dir = work_dir("gpsd");
  int udp = free_port(SOCK_DGRAM), tcp = free_port(SOCK_STREAM);
  Child gpsd({"gpsd", "-N", "-n", "-D", "2", "-S", std::to_string(tcp), "-F", dir + "/gpsd.sock",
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
  run_voyage(dir, udp, {"--utc", "2024-06-01T12:00:00Z"});
  Voyage v = read_voyage(slurp(dir + "/trace.jsonl"));
  ASSERT_GT(v.passes.size(), 100u);
  ASSERT_GE(v.passes.back().tod, 600);
  const std::string last_time = utc_text(start + v.passes.back().tod);
  read_until(fd, reports, 20, [&](const std::string& t) { return t.find(last_time) != std::string::npos && t.back() == '\n'; });
  read_until(fd, reports, 0.5, [](const std::string&) { return false; });  // the last ATT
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

}  // namespace
}  // namespace vesko::e2e
