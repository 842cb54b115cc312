// A fleet of simulated yachts racing through one broker, as many programs
// would: each yacht its own connection (the race's own link), subscribed to
// every yacht's reports, publishing its report once a second, all at the same
// moment as programs sailing in step do. Measured: the delay from a
// report's publish to its arrival in each other yacht's program (every
// yacht's link reads in its own thread, as a program does), messages lost,
// and the broker's CPU (from /proc, given its pid).
//
//   race_load PORT BROKER_PID [YACHTS [SECONDS [LISTENERS [spread|even|- [RACE]]]]]
//
// (defaults 200 yachts, 30 s, every yacht listening (0: every yacht); with
// fewer listeners the others only publish. With "spread" each yacht
// publishes at its own offset in the second, as the programs sail their
// passes; with "even" one after the other over 900 ms; without either all
// at once.) RACE is the race's name (load).

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "chart/mqtt_link.h"
#include "chart/race_message.h"

namespace {

using namespace vesko;
using Clock = std::chrono::steady_clock;

// utime + stime of a process, in clock ticks.
long cpu_ticks(long pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::size_t close = text.rfind(')');
  if (close == std::string::npos) return -1;
  std::vector<std::string> fields;
  std::size_t at = close + 2;
  while (at < text.size()) {
    const std::size_t end = text.find(' ', at);
    fields.push_back(text.substr(at, end - at));
    if (end == std::string::npos) break;
    at = end + 1;
  }
  // After the name: state is field 3, utime 14 and stime 15.
  return fields.size() > 12 ? std::stol(fields[11]) + std::stol(fields[12]) : -1;
}

struct Yacht {
  std::unique_ptr<MqttLink> link;
  std::vector<double> delays_ms;  // written by the link's thread only
  std::atomic<long> received{0};
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: race_load PORT BROKER_PID [YACHTS [SECONDS]]\n");
    return 2;
  }
  const int port = std::atoi(argv[1]);
  const long broker_pid = std::atol(argv[2]);
  const int n = argc > 3 ? std::atoi(argv[3]) : 200;
  const int seconds = argc > 4 ? std::atoi(argv[4]) : 30;
  const int listeners = argc > 5 && std::atoi(argv[5]) > 0 ? std::atoi(argv[5]) : n;
  const std::string when = argc > 6 ? argv[6] : "";
  const bool spread = when == "spread", even = when == "even";
  const std::string race = argc > 7 ? argv[7] : "load";
  std::vector<std::string> ids;
  for (int i = 0; i < n; ++i) ids.push_back("yacht-" + std::to_string(i));

  // When yacht i published its report of pass k, ns on the steady clock.
  std::vector<std::atomic<long long>> sent_at(static_cast<std::size_t>(n) * (seconds + 2));
  for (auto& t : sent_at) t = 0;
  std::atomic<bool> measuring{false};

  std::vector<std::unique_ptr<Yacht>> fleet;
  for (int i = 0; i < n; ++i) {
    auto y = std::make_unique<Yacht>();
    y->delays_ms.reserve(static_cast<std::size_t>(n) * seconds);
    MqttLink::Options o;
    std::string problem;
    if (!parse_race_url("mqtt://127.0.0.1:" + std::to_string(port) + "/" + race, o.url, problem)) {
      std::fprintf(stderr, "%s\n", problem.c_str());
      return 2;
    }
    if (i < listeners) o.subscriptions = {yacht_topics(race)};
    Yacht* self = y.get();
    o.deliver = [&, self](const MqttMessage& m) {
      const long long now = Clock::now().time_since_epoch().count();
      // Only the fleet's own: a program racing among them is not counted.
      if (m.topic.find("/yacht/yacht-") == std::string::npos) return;
      ++self->received;
      if (!measuring) return;
      // The sender and the pass from the topic and the message.
      const std::size_t dash = m.topic.rfind('-');
      const std::size_t at = m.payload.find("\"pass\":");
      if (dash == std::string::npos || at == std::string::npos) return;
      const int from = std::atoi(m.topic.c_str() + dash + 1);
      const long pass = std::atol(m.payload.c_str() + at + 7);
      if (from < 0 || from >= n || pass < 0 || pass > seconds + 1) return;
      const long long t0 = sent_at[static_cast<std::size_t>(from) * (seconds + 2) + pass];
      if (t0 > 0) self->delays_ms.push_back((now - t0) / 1e6);
    };
    std::string error;
    y->link = MqttLink::open(o, error);
    if (!y->link) {
      std::fprintf(stderr, "%s\n", error.c_str());
      return 1;
    }
    fleet.push_back(std::move(y));
  }
  auto all = [&](auto&& pred) {
    for (auto& y : fleet)
      if (!pred(*y)) return false;
    return true;
  };
  const auto deadline = Clock::now() + std::chrono::seconds(60);
  while (!all([](Yacht& y) { return y.link->state() == MqttLink::State::connected; })) {
    if (Clock::now() > deadline) {
      std::fprintf(stderr, "not every yacht connected: %s\n", fleet[0]->link->problem().c_str());
      return 1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // Every subscription in place: a message of the first yacht reaches all.
  auto all_hear = [&] {
    for (int i = 0; i < listeners; ++i)
      if (fleet[i]->received == 0) return false;
    return true;
  };
  while (!all_hear()) {
    if (Clock::now() > deadline) {
      std::fprintf(stderr, "not every yacht hears the others\n");
      return 1;
    }
    fleet[0]->link->publish(yacht_topic(race, "yacht-0"), "{}");
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(500));

  measuring = true;
  for (auto& y : fleet) y->received = 0;
  const long broker_before = cpu_ticks(broker_pid), self_before = cpu_ticks(getpid());
  // Who publishes when within each second: at once, or as the programs do,
  // each at its own offset.
  std::vector<int> order(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) order[i] = i;
  if (spread)
    std::sort(order.begin(), order.end(), [&](int a, int b) { return report_offset(ids[a]) < report_offset(ids[b]); });
  const auto start = Clock::now();
  for (int k = 1; k <= seconds; ++k) {
    std::this_thread::sleep_until(start + std::chrono::seconds(k - 1));
    for (int i : order) {
      if (spread || even)
        std::this_thread::sleep_until(
            start + std::chrono::seconds(k - 1) +
            std::chrono::microseconds(spread ? std::lround(report_offset(ids[i]) * 1e6) : 900000L * i / n));
      YachtReport r;
      r.race = race;
      r.id = ids[i];
      r.name = "Jacht " + std::to_string(i);
      r.pass = k;
      r.x = 150 + i * 0.01 + k * 0.003;
      r.y = 210 + i * 0.02;
      r.heading = 271.5;
      r.speed = 3.2;
      r.cog = 270.25;
      r.sog = 3.4;
      r.stage = RaceStage::racing;
      const std::string message = report_message(r);
      sent_at[static_cast<std::size_t>(i) * (seconds + 2) + k] = Clock::now().time_since_epoch().count();
      fleet[i]->link->publish(yacht_topic(race, ids[i]), message);
    }
  }
  // The last reports' way through.
  std::this_thread::sleep_until(start + std::chrono::seconds(seconds) + std::chrono::milliseconds(500));
  const double wall = std::chrono::duration<double>(Clock::now() - start).count();
  const long broker_after = cpu_ticks(broker_pid), self_after = cpu_ticks(getpid());
  measuring = false;

  long received = 0, unsent = 0;
  for (auto& y : fleet) {
    received += y->received;
    unsent += static_cast<long>(y->link->counts().unsent);
  }
  // Each link's thread ended, so that its delays are whole.
  for (auto& y : fleet) y->link.reset();
  std::vector<double> delays;
  for (auto& y : fleet) delays.insert(delays.end(), y->delays_ms.begin(), y->delays_ms.end());
  std::sort(delays.begin(), delays.end());
  auto at = [&](double q) {
    return delays.empty() ? 0.0 : delays[std::min(delays.size() - 1, static_cast<std::size_t>(q * delays.size()))];
  };
  const long expected = static_cast<long>(n) * listeners * seconds;
  const double tick = static_cast<double>(sysconf(_SC_CLK_TCK));
  std::printf("yachts %d (%d listening, publishing %s), seconds %d: %ld of %ld reports arrived (%ld lost, "
              "%ld not sent)\n",
              n, listeners, spread ? "each at its own offset" : even ? "one after the other over 900 ms" : "all at once",
              seconds, received, expected,
              expected - received, unsent);
  std::printf("delay publish -> arrival: p50 %.2f ms, p99 %.2f ms, max %.2f ms\n", at(0.5), at(0.99),
              delays.empty() ? 0.0 : delays.back());
  std::printf("broker CPU %.1f %% of a core; this load's own %.1f %%\n",
              100.0 * (broker_after - broker_before) / tick / wall, 100.0 * (self_after - self_before) / tick / wall);
  return 0;
}
