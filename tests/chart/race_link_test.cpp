// The race's MQTT link against a real broker (Debian's mosquitto on
// loopback): messages between programs, retained ones for late comers, a
// broker that is down, goes away, hangs and comes back, TLS against the
// system's certificates, and a flood of bad messages from a real client.

#include "chart/mqtt_link.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "../e2e/mosquitto_broker.h"
#include "chart/race_fleet.h"
#include "chart/race_message.h"
#include "test_files.h"

namespace vesko {
namespace {

using chart_test::fresh_dir;
using chart_test::slurp;

using Clock = std::chrono::steady_clock;
using e2e::Broker;

// Waits up to seconds for done(); its last answer.
bool eventually(const std::function<bool()>& done, double seconds = 10) {
  const auto until = Clock::now() + std::chrono::duration<double>(seconds);
  while (!done()) {
    if (Clock::now() > until) return done();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

std::unique_ptr<MqttLink> link_to(const std::string& url, std::vector<std::string> topics, double retry_max = 1,
                                  double connect_timeout = 10,
                                  std::function<void(const MqttMessage&)> deliver = nullptr) {
  MqttLink::Options o;
  std::string problem;
  EXPECT_TRUE(parse_race_url(url, o.url, problem)) << problem;
  o.subscriptions = std::move(topics);
  o.retry_first = 0.1;
  o.retry_max = retry_max;
  o.connect_timeout = connect_timeout;
  o.deliver = std::move(deliver);
  std::string error;
  auto link = MqttLink::open(o, error);
  EXPECT_TRUE(link) << error;
  return link;
}

bool connected(const MqttLink& l) { return l.state() == MqttLink::State::connected; }

YachtReport report(const std::string& id, long pass) {
  YachtReport r;
  r.race = "R1";
  r.id = id;
  r.name = "Jacht " + id;
  r.pass = pass;
  r.x = 158 + pass * 0.001;
  r.y = 214;
  return r;
}

TEST(RaceLink, CarriesReportsBetweenProgramsAndRetainedResultsToLateComers) {
  const std::string dir = fresh_dir("link-carry");
  Broker broker(dir);
  ASSERT_TRUE(broker.start());
  auto a = link_to(broker.url("R1"), {yacht_topics("R1")});
  auto b = link_to(broker.url("R1"), {yacht_topics("R1"), result_topics("R1")});
  ASSERT_TRUE(eventually([&] { return connected(*a) && connected(*b); }));
  EXPECT_EQ(a->problem(), "");
  // The subscriptions are in place once a message to oneself comes back.
  ASSERT_TRUE(eventually([&] {
    a->publish(yacht_topic("R1", "probe"), "x");
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return !a->take().empty();
  }));
  ASSERT_TRUE(eventually([&] { return b->counts().received == a->counts().published; }));
  b->take();
  const std::uint64_t probes = a->counts().published;

  std::vector<MqttMessage> got;
  for (long k = 1; k <= 100; ++k) {
    a->publish(yacht_topic("R1", "a"), report_message(report("a", k)));
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    for (MqttMessage& m : b->take()) got.push_back(std::move(m));
  }
  ASSERT_TRUE(eventually([&] {
    for (MqttMessage& m : b->take()) got.push_back(std::move(m));
    return got.size() >= 100;
  }));
  ASSERT_EQ(got.size(), 100u);
  for (long k = 1; k <= 100; ++k) {
    EXPECT_EQ(got[k - 1].topic, yacht_topic("R1", "a"));
    EXPECT_EQ(got[k - 1].payload, report_message(report("a", k))) << "in order, whole";
    EXPECT_FALSE(got[k - 1].retained);
  }
  EXPECT_EQ(a->counts().published, probes + 100);
  EXPECT_EQ(a->counts().unsent, 0u);

  // A result is retained: the broker confirms it, and a program that comes
  // later gets it at once.
  a->publish(result_topic("R1", "a"), report_message(report("a", 100)), true);
  ASSERT_TRUE(eventually([&] { return a->retained_unconfirmed() == 0; }));
  auto late = link_to(broker.url("R1"), {result_topics("R1")});
  std::vector<MqttMessage> held;
  ASSERT_TRUE(eventually([&] {
    for (MqttMessage& m : late->take()) held.push_back(std::move(m));
    return !held.empty();
  }));
  EXPECT_EQ(held[0].topic, result_topic("R1", "a"));
  EXPECT_TRUE(held[0].retained);
  EXPECT_EQ(held[0].payload, report_message(report("a", 100)));
}

TEST(RaceLink, SailsOnWhileTheBrokerIsDownGoneOrHungAndCatchesUpWhenItIsBack) {
  const std::string dir = fresh_dir("link-faults");
  Broker broker(dir);
  // The program's passes, each a publish and a take, go on in a thread of
  // their own all through; the longest gap between two of them shows
  // whether any waited on the network.
  auto racer = link_to(broker.url("R1"), {yacht_topics("R1")});
  std::atomic<bool> stop{false};
  std::atomic<long> passes{0};
  std::atomic<double> longest{0};
  std::thread loop([&] {
    auto last = Clock::now();
    while (!stop) {
      racer->publish(yacht_topic("R1", "r"), report_message(report("r", passes + 1)));
      racer->take();
      ++passes;
      const auto now = Clock::now();
      longest = std::max<double>(longest, std::chrono::duration<double>(now - last).count());
      last = now;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  });
  // Down at the start: nothing goes out, the reason is told, and the
  // result waits for the broker.
  EXPECT_TRUE(eventually([&] { return racer->counts().losses >= 2; }));
  EXPECT_FALSE(connected(*racer));
  EXPECT_NE(racer->problem().find("Connection refused"), std::string::npos) << racer->problem();
  racer->publish(result_topic("R1", "r"), "{\"early\":1}", true);
  EXPECT_GT(racer->counts().unsent, 0u);
  EXPECT_EQ(racer->retained_unconfirmed(), 1u);

  auto watcher = [&] { return link_to(broker.url("R1"), {yacht_topics("R1"), result_topics("R1")}); };
  auto held_result = [&](MqttLink& l, const std::string& payload) {
    return eventually([&] {
      for (const MqttMessage& m : l.take())
        if (m.topic == result_topic("R1", "r") && m.payload == payload) return true;
      return false;
    });
  };

  ASSERT_TRUE(broker.start());
  ASSERT_TRUE(eventually([&] { return connected(*racer); }, 5)) << racer->problem();
  EXPECT_EQ(racer->problem(), "");
  ASSERT_TRUE(eventually([&] { return racer->retained_unconfirmed() == 0; }));
  {
    auto w = watcher();
    EXPECT_TRUE(held_result(*w, "{\"early\":1}")) << "the result kept while the broker was down";
  }

  // Killed: the connection is lost, the passes go on, and when a broker
  // without memory comes back on the same port it gets the result again.
  const auto losses = racer->counts().losses;
  broker.kill();
  ASSERT_TRUE(eventually([&] { return !connected(*racer) && racer->counts().losses > losses; }));
  racer->publish(result_topic("R1", "r"), "{\"later\":2}", true);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  ASSERT_TRUE(broker.start());
  ASSERT_TRUE(eventually([&] { return connected(*racer); }, 5)) << racer->problem();
  {
    auto w = watcher();
    EXPECT_TRUE(held_result(*w, "{\"later\":2}"));
    // And the reports flow again.
    EXPECT_TRUE(eventually([&] {
      for (const MqttMessage& m : w->take())
        if (m.topic == yacht_topic("R1", "r")) return true;
      return false;
    }));
  }

  // Hung: alive, its connection open, nothing read. The passes still go on,
  // and a program that comes now is not taken and says why.
  broker.hang();
  const long before = passes;
  {
    auto newcomer = link_to(broker.url("R1"), {}, 1, 0.5);
    EXPECT_TRUE(eventually([&] { return newcomer->counts().losses >= 1; }));
    EXPECT_NE(newcomer->problem().find("no answer from the broker"), std::string::npos) << newcomer->problem();
  }
  EXPECT_GT(passes - before, 20);
  broker.wake();

  stop = true;
  loop.join();
  // Generous for a loaded machine: a pass that waited on a connection
  // attempt or on the hung broker would have waited seconds.
  EXPECT_LT(longest, 1.0) << "a pass waited on the network";
  EXPECT_GT(racer->counts().connects, 1u);
}

TEST(RaceLink, TlsTakesABrokerTheSystemsCertificatesVouchForAndNoOther) {
  const std::string dir = fresh_dir("link-tls");
  ASSERT_TRUE(e2e::make_test_certificates(dir)) << slurp(dir + "/openssl.log");
  Broker broker(dir, true);
  ASSERT_TRUE(broker.start());
  const std::string url = "mqtts://localhost:" + std::to_string(broker.tls_port()) + "/R1";
  // OpenSSL's default paths stand for the system's store: the test's CA is
  // put there, for this process only.
  const char* before = std::getenv("SSL_CERT_FILE");
  const std::string saved = before ? before : "";
  setenv("SSL_CERT_FILE", (dir + "/ca.pem").c_str(), 1);
  {
    auto l = link_to(url, {yacht_topics("R1")});
    ASSERT_TRUE(eventually([&] { return connected(*l); })) << l->problem();
    ASSERT_TRUE(eventually([&] {
      l->publish(yacht_topic("R1", "x"), "over TLS");
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      for (const MqttMessage& m : l->take())
        if (m.payload == "over TLS") return true;
      return false;
    }));
  }
  // A store without that CA: the broker is not taken, and the reason says so.
  setenv("SSL_CERT_FILE", (dir + "/server.pem").c_str(), 1);
  {
    auto l = link_to(url, {yacht_topics("R1")});
    ASSERT_TRUE(eventually([&] { return l->counts().losses >= 1; }));
    EXPECT_FALSE(connected(*l));
    EXPECT_NE(l->problem().find("certificate verify failed"), std::string::npos) << l->problem();
  }
  // And plain MQTT on the TLS port is no way in either.
  {
    auto l = link_to("mqtt://127.0.0.1:" + std::to_string(broker.tls_port()) + "/R1", {});
    ASSERT_TRUE(eventually([&] { return l->counts().losses >= 1; }));
    EXPECT_FALSE(connected(*l));
    EXPECT_NE(l->problem(), "");
  }
  if (before)
    setenv("SSL_CERT_FILE", saved.c_str(), 1);
  else
    unsetenv("SSL_CERT_FILE");
}

TEST(RaceLink, AFloodOfBadMessagesIsDroppedAndCountedAndTheGoodOnesGetThrough) {
  const std::string dir = fresh_dir("link-flood");
  Broker broker(dir);
  ASSERT_TRUE(broker.start());
  // The receiver reads every message in its link's thread, as a racing
  // program does.
  FleetInbox inbox("R1", "own");
  auto receiver = link_to(broker.url("R1"), {yacht_topics("R1"), result_topics("R1")}, 1, 10, [&](const MqttMessage& m) {
    if (m.topic != yacht_topic("R1", "probe")) inbox.take(m.topic, m.payload);
  });
  auto flooder = link_to(broker.url("R1"), {});
  ASSERT_TRUE(eventually([&] { return connected(*receiver) && connected(*flooder); }));
  ASSERT_TRUE(eventually([&] {
    flooder->publish(yacht_topic("R1", "probe"), "x");
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return receiver->counts().received > 0;
  }));
  ASSERT_TRUE(eventually([&] { return receiver->counts().received == flooder->counts().published; }));
  // Once as many came as were given to the flooder, all have come.
  std::uint64_t given = receiver->counts().received;
  auto send = [&](const std::string& topic, const std::string& payload) {
    flooder->publish(topic, payload);
    ++given;
  };
  auto all_came = [&] { return receiver->counts().received == given; };

  std::uint64_t taken = 0;
  std::map<std::string, long> latest;
  std::vector<YachtReport> fresh;
  auto drain = [&] {
    inbox.fresh(fresh);
    taken += fresh.size();
    for (const YachtReport& r : fresh) latest[r.id] = r.pass;
  };
  // Each kind of bad message, many times over, between good reports.
  const std::string good = report_message(report("g", 1));
  struct Bad {
    std::string topic, payload;
    RaceDrop why;
  } kinds[] = {
      {yacht_topic("R1", "g"), "", RaceDrop::malformed},
      {yacht_topic("R1", "g"), std::string(3000, '{'), RaceDrop::too_large},
      {yacht_topic("R1", "g"), std::string("\xff\xfe\x00\x01 binary", 11), RaceDrop::malformed},
      {yacht_topic("R1", "g"), good.substr(0, good.size() / 2), RaceDrop::malformed},
      {yacht_topic("R1", "g"), "{\"v\":99,\"race\":\"R1\"}", RaceDrop::version},
      {yacht_topic("R1", "g"), report_message([] {
         YachtReport r = report("g", 1);
         r.race = "R9";
         return r;
       }()),
       RaceDrop::other_race},
      {yacht_topic("R1", "h"), good, RaceDrop::other_race},  // a topic of another yacht
      {yacht_topic("R1", "g"), [&] {
         std::string m = good;
         return m.replace(m.find("\"x\":"), 4, "\"q\":1,\"x\":");  // a field version 1 has not
       }(),
       RaceDrop::malformed},
      {yacht_topic("R1", "g"), [&] {
         std::string m = good;
         return m.replace(m.find("\"heel\":0"), 8, "\"heel\":1e300");
       }(),
       RaceDrop::out_of_range},
  };
  constexpr int rounds = 150;
  RaceDrops want;
  for (int round = 0; round < rounds; ++round) {
    for (const Bad& b : kinds) {
      send(b.topic, b.payload);
      want.add(b.why);
    }
    const std::string id = "g" + std::to_string(round % 7);
    send(yacht_topic("R1", id), report_message(report(id, round)));
    // Paced by the flooder's own outbox (64 messages), so that nothing is
    // lost on the way and the counts are exact.
    if (round % 5 == 4) {
      ASSERT_TRUE(eventually([&] {
        drain();
        return all_came();
      })) << receiver->counts().received << " of " << flooder->counts().published;
    }
  }
  // One real client no one here wrote: mosquitto_pub with a message far
  // larger than the link takes at all.
  {
    const std::string big = dir + "/big.bin";
    std::ofstream(big, std::ios::binary) << std::string(200 * 1024, 'x');
    e2e::Child pub({"mosquitto_pub", "-p", std::to_string(broker.port()), "-t", yacht_topic("R1", "g"), "-f", big},
                   dir + "/pub.log");
    ASSERT_EQ(pub.wait(), 0) << slurp(dir + "/pub.log");
    ++given;
  }
  ASSERT_TRUE(eventually([&] {
    drain();
    return receiver->counts().received + receiver->counts().too_large == given;
  }));
  drain();
  EXPECT_EQ(flooder->counts().unsent, 0u);
  EXPECT_EQ(receiver->counts().too_large, 1u);
  EXPECT_EQ(receiver->counts().inbox_full, 0u);
  EXPECT_TRUE(receiver->take().empty()) << "delivered, not queued";
  for (int d = 1; d < static_cast<int>(RaceDrop::count); ++d)
    EXPECT_EQ(inbox.drops().of(static_cast<RaceDrop>(d)), want.of(static_cast<RaceDrop>(d)))
        << race_drop_name(static_cast<RaceDrop>(d));
  EXPECT_EQ(taken, static_cast<std::uint64_t>(rounds));
  ASSERT_EQ(latest.size(), 7u);
  EXPECT_EQ(latest["g3"], 143) << "each yacht's latest report";
}

}  // namespace
}  // namespace vesko
