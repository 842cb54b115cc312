// The race's MQTT connection: the only file that speaks to libmosquitto.
//
// Every call into the library is made by the link's own thread, which owns
// one mosquitto handle per connection attempt and runs the library's loop;
// the pass only touches the queues below, under their lock. The library's
// own loop_start thread would do the looping too, but it gives up for good
// on a failed name lookup or a TLS failure and cannot be started again; this
// thread tries again after any failure, and can always be told to stop.

#include "chart/mqtt_link.h"

#include <mosquitto.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <random>
#include <thread>

namespace vesko {
namespace {

using Clock = std::chrono::steady_clock;

// The most waiting in the inbox, in bytes, whatever the count.
constexpr std::size_t inbox_byte_limit = 16 * 1024 * 1024;
constexpr std::size_t outbox_limit = 64;
// While an attempt waits for the broker's answer, how long the library's
// loop waits for the socket before the thread looks again.
constexpr int loop_wait_ms = 5;
// At the end, how long the thread may take to hand over what is still
// waiting (a retained result) before it lets go.
constexpr double linger_s = 1.5;

// What the pass and the thread share; the thread keeps it alive as long as
// it runs, so that a link let go of while the thread is still in a name
// lookup is safe.
struct Shared {
  Shared() : wake_fd(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}
  ~Shared() {
    if (wake_fd >= 0) ::close(wake_fd);
  }
  Shared(const Shared&) = delete;
  Shared& operator=(const Shared&) = delete;
  // Tells the thread there is something to do (never waits).
  void poke() const {
    const std::uint64_t one = 1;
    (void)!::write(wake_fd, &one, sizeof one);
  }

  const int wake_fd;
  std::mutex m;
  std::condition_variable wake;
  bool stop = false;
  bool finished = false;

  std::vector<MqttMessage> inbox;
  std::size_t inbox_bytes = 0;
  std::deque<MqttMessage> outbox;
  struct Retained {
    std::string payload;
    bool confirmed = false;
    int mid = -1;  // in flight as this message id, -1 none
  };
  std::map<std::string, Retained> retained;

  MqttLink::State state = MqttLink::State::connecting;
  bool connected = false;
  MqttLink::Counts counts;
  std::string problem;
};

std::once_flag library_once;

std::string error_text(int rc) {
  if (rc == MOSQ_ERR_ERRNO) return std::strerror(errno);
  if (rc == MOSQ_ERR_EAI) return "no such host";
  std::string t = mosquitto_strerror(rc);
  if (!t.empty() && t.back() == '.') t.pop_back();
  return t;
}

// One connection attempt and, if the broker takes it, the connection.
class Attempt {
 public:
  Attempt(Shared& s, const MqttLink::Options& o) : s_(s), o_(o) {}
  ~Attempt() {
    if (mosq_) mosquitto_destroy(mosq_);
  }
  Attempt(const Attempt&) = delete;
  Attempt& operator=(const Attempt&) = delete;

  // Runs the attempt until it fails, the connection is lost, or the link
  // stops. True when the broker had taken it.
  bool run() {
    mosq_ = mosquitto_new(nullptr, true, this);
    if (!mosq_) return fail("the MQTT library has no memory");
    mosquitto_int_option(mosq_, MOSQ_OPT_TCP_NODELAY, 1);
    if (o_.url.tls()) mosquitto_int_option(mosq_, MOSQ_OPT_TLS_USE_OS_CERTS, 1);
    mosquitto_connect_callback_set(mosq_, [](mosquitto*, void* a, int rc) { static_cast<Attempt*>(a)->on_connect(rc); });
    mosquitto_message_callback_set(mosq_, [](mosquitto*, void* a, const mosquitto_message* m) {
      static_cast<Attempt*>(a)->on_message(m);
    });
    mosquitto_publish_callback_set(mosq_, [](mosquitto*, void* a, int mid) { static_cast<Attempt*>(a)->on_publish(mid); });
    mosquitto_log_callback_set(mosq_, [](mosquitto*, void* a, int level, const char* text) {
      if (level == MOSQ_LOG_ERR && text) static_cast<Attempt*>(a)->detail_ = text;
    });
    set_state(MqttLink::State::connecting);
    int rc = mosquitto_connect_async(mosq_, o_.url.host.c_str(), o_.url.port, o_.keepalive);
    if (rc != MOSQ_ERR_SUCCESS) return failed(rc);
    const auto began = Clock::now();
    Clock::time_point lingering{};
    for (;;) {
      bool stop = false;
      {
        std::lock_guard lock(s_.m);
        stop = s_.stop;
      }
      if (stop) {
        if (!taken_) return false;
        // What is still waiting goes out first, for a little while.
        if (lingering == Clock::time_point{}) lingering = Clock::now();
        if (nothing_waiting() || Clock::now() - lingering > std::chrono::duration<double>(linger_s)) {
          mosquitto_disconnect(mosq_);
          mosquitto_loop(mosq_, loop_wait_ms, 1);
          return true;
        }
      }
      if (taken_) hand_over();
      rc = taken_ ? serve() : mosquitto_loop(mosq_, loop_wait_ms, 1);
      if (rc == MOSQ_ERR_SUCCESS && !taken_ && o_.url.tls()) rc = drive_handshake();
      if (refused_) return fail(refused_text_);
      if (rc != MOSQ_ERR_SUCCESS) return failed(rc);
      if (!taken_ && Clock::now() - began > std::chrono::duration<double>(o_.connect_timeout))
        return fail("no answer from the broker");
    }
  }

 private:
  // The library's loop does not wait for the socket to become writable while
  // a TLS handshake waits for a TCP connect still under way (the usual case
  // with a broker that is not next door), and takes a connect that failed
  // meanwhile for one to try again: either way the attempt would sit until
  // it times out. So the thread looks at the socket itself until the broker
  // has answered: a failed connect fails the attempt, and once the socket
  // is writable the library's read step carries the handshake on.
  int drive_handshake() {
    pollfd p{mosquitto_socket(mosq_), POLLOUT, 0};
    if (p.fd < 0 || ::poll(&p, 1, 0) != 1) return MOSQ_ERR_SUCCESS;
    if (p.revents & (POLLERR | POLLHUP)) {
      int err = 0;
      socklen_t len = sizeof err;
      getsockopt(p.fd, SOL_SOCKET, SO_ERROR, &err, &len);
      errno = err ? err : ECONNRESET;
      return MOSQ_ERR_ERRNO;
    }
    return mosquitto_loop_read(mosq_, 1);
  }

  // Once the broker has taken us: the socket and the link's wake-up at once,
  // so that what the pass gives goes out at once and an idle link sleeps
  // (the library's keepalive needs a look each second).
  int serve() {
    const int sock = mosquitto_socket(mosq_);
    if (sock < 0) return MOSQ_ERR_NO_CONN;
    pollfd p[2] = {{sock, static_cast<short>(POLLIN | (mosquitto_want_write(mosq_) ? POLLOUT : 0)), 0},
                   {s_.wake_fd, POLLIN, 0}};
    if (::poll(p, 2, 1000) < 0 && errno != EINTR) return MOSQ_ERR_ERRNO;
    if (p[1].revents & POLLIN) {
      std::uint64_t count = 0;
      (void)!::read(s_.wake_fd, &count, sizeof count);
    }
    int rc = MOSQ_ERR_SUCCESS;
    if (p[0].revents & (POLLIN | POLLERR | POLLHUP)) rc = mosquitto_loop_read(mosq_, 1);
    if (rc == MOSQ_ERR_SUCCESS && (p[0].revents & POLLOUT)) rc = mosquitto_loop_write(mosq_, 1);
    if (rc == MOSQ_ERR_SUCCESS) rc = mosquitto_loop_misc(mosq_);
    return rc;
  }

  // The library's own words for what failed, and its last error line
  // (OpenSSL's reason, for one).
  bool failed(int rc) { return fail(detail_.empty() ? error_text(rc) : error_text(rc) + ": " + detail_); }

  bool fail(const std::string& why) {
    std::lock_guard lock(s_.m);
    s_.problem = broker_text(o_.url) + ": " + why;
    s_.connected = false;
    s_.state = MqttLink::State::offline;
    // Reports that were waiting are of no use later.
    s_.counts.unsent += s_.outbox.size();
    s_.outbox.clear();
    ++s_.counts.losses;
    return taken_;
  }

  void set_state(MqttLink::State st) {
    std::lock_guard lock(s_.m);
    s_.state = st;
  }

  bool nothing_waiting() {
    std::lock_guard lock(s_.m);
    if (!s_.outbox.empty()) return false;
    for (const auto& [topic, r] : s_.retained)
      if (!r.confirmed) return false;
    return true;
  }

  void on_connect(int rc) {
    if (rc != 0) {
      refused_ = true;
      refused_text_ = std::string("refused: ") + mosquitto_connack_string(rc);
      return;
    }
    for (const std::string& topic : o_.subscriptions) mosquitto_subscribe(mosq_, nullptr, topic.c_str(), 0);
    taken_ = true;
    std::lock_guard lock(s_.m);
    // A new connection: the broker may have forgotten everything.
    for (auto& [topic, r] : s_.retained) {
      r.confirmed = false;
      r.mid = -1;
    }
    s_.connected = true;
    s_.state = MqttLink::State::connected;
    s_.problem.clear();
    ++s_.counts.connects;
  }

  void on_message(const mosquitto_message* m) {
    if (!m || !m->topic || m->payloadlen < 0) return;
    const std::size_t size = static_cast<std::size_t>(m->payloadlen);
    if (size <= o_.max_payload && o_.deliver) {
      o_.deliver({m->topic, size && m->payload ? std::string(static_cast<const char*>(m->payload), size) : std::string(),
                  m->retain});
      std::lock_guard lock(s_.m);
      ++s_.counts.received;
      return;
    }
    std::lock_guard lock(s_.m);
    if (size > o_.max_payload) {
      ++s_.counts.too_large;
      return;
    }
    if (s_.inbox.size() >= o_.inbox_limit || s_.inbox_bytes + size > inbox_byte_limit) {
      ++s_.counts.inbox_full;
      return;
    }
    s_.inbox.push_back(
        {m->topic, size && m->payload ? std::string(static_cast<const char*>(m->payload), size) : std::string(),
         m->retain});
    s_.inbox_bytes += size;
    ++s_.counts.received;
  }

  void on_publish(int mid) {
    std::lock_guard lock(s_.m);
    for (auto& [topic, r] : s_.retained)
      if (r.mid == mid) {
        r.confirmed = true;
        r.mid = -1;
      }
  }

  // The outbox and every retained message not yet out, to the library.
  void hand_over() {
    std::deque<MqttMessage> out;
    std::vector<std::pair<std::string, std::string>> retained;
    {
      std::lock_guard lock(s_.m);
      out.swap(s_.outbox);
      for (auto& [topic, r] : s_.retained)
        if (!r.confirmed && r.mid < 0) retained.emplace_back(topic, r.payload);
    }
    std::uint64_t sent = 0, unsent = 0;
    for (const MqttMessage& m : out) {
      const int rc = mosquitto_publish(mosq_, nullptr, m.topic.c_str(), static_cast<int>(m.payload.size()),
                                       m.payload.data(), 0, false);
      (rc == MOSQ_ERR_SUCCESS ? sent : unsent) += 1;
    }
    for (const auto& [topic, payload] : retained) {
      int mid = -1;
      if (mosquitto_publish(mosq_, &mid, topic.c_str(), static_cast<int>(payload.size()), payload.data(), 1, true) !=
          MOSQ_ERR_SUCCESS)
        continue;
      std::lock_guard lock(s_.m);
      auto it = s_.retained.find(topic);
      // Replaced meanwhile: the newer one goes out on the next round.
      if (it != s_.retained.end() && it->second.payload == payload) it->second.mid = mid;
      ++sent;
    }
    if (sent || unsent) {
      std::lock_guard lock(s_.m);
      s_.counts.published += sent;
      s_.counts.unsent += unsent;
    }
  }

  Shared& s_;
  const MqttLink::Options& o_;
  mosquitto* mosq_ = nullptr;
  bool taken_ = false;
  bool refused_ = false;
  std::string refused_text_;
  std::string detail_;
};

void run_link(std::shared_ptr<Shared> s, MqttLink::Options o) {
  std::minstd_rand jitter(static_cast<unsigned>(Clock::now().time_since_epoch().count()));
  double delay = o.retry_first;
  for (;;) {
    {
      Attempt attempt(*s, o);
      if (attempt.run()) delay = o.retry_first;  // it worked once: start the back-off again
    }
    std::unique_lock lock(s->m);
    if (s->stop) break;
    const double wait = delay * std::uniform_real_distribution<double>(0.75, 1.25)(jitter);
    s->wake.wait_for(lock, std::chrono::duration<double>(wait), [&] { return s->stop; });
    if (s->stop) break;
    delay = std::min(delay * 2, o.retry_max);
  }
  std::lock_guard lock(s->m);
  s->finished = true;
  s->connected = false;
  s->state = MqttLink::State::offline;
  s->wake.notify_all();
}

class Link : public MqttLink {
 public:
  Link(const Options& o) : s_(std::make_shared<Shared>()), retained_limit_(o.retained_limit) {
    thread_ = std::thread(run_link, s_, o);
  }
  ~Link() override {
    std::unique_lock lock(s_->m);
    s_->stop = true;
    s_->wake.notify_all();
    s_->poke();
    // A thread stuck in a name lookup is let go rather than waited for: it
    // ends by itself, and the shared part lives as long as it does.
    const bool done = s_->wake.wait_for(lock, std::chrono::duration<double>(linger_s + 1), [&] { return s_->finished; });
    lock.unlock();
    if (done)
      thread_.join();
    else
      thread_.detach();
  }

  void publish(const std::string& topic, const std::string& payload, bool retain) override {
    std::lock_guard lock(s_->m);
    if (retain) {
      auto it = s_->retained.find(topic);
      if (it == s_->retained.end() && s_->retained.size() >= retained_limit_) {
        ++s_->counts.unsent;
        return;
      }
      s_->retained[topic] = {payload, false, -1};
    } else if (!s_->connected || s_->outbox.size() >= outbox_limit) {
      ++s_->counts.unsent;
      return;
    } else {
      s_->outbox.push_back({topic, payload, false});
    }
    s_->poke();
  }

  std::vector<MqttMessage> take() override {
    std::vector<MqttMessage> got;
    std::lock_guard lock(s_->m);
    got.swap(s_->inbox);
    s_->inbox_bytes = 0;
    return got;
  }

  State state() const override {
    std::lock_guard lock(s_->m);
    return s_->state;
  }
  Counts counts() const override {
    std::lock_guard lock(s_->m);
    return s_->counts;
  }
  std::size_t retained_unconfirmed() const override {
    std::lock_guard lock(s_->m);
    return static_cast<std::size_t>(
        std::count_if(s_->retained.begin(), s_->retained.end(), [](const auto& r) { return !r.second.confirmed; }));
  }
  std::string problem() const override {
    std::lock_guard lock(s_->m);
    return s_->problem;
  }

 private:
  std::shared_ptr<Shared> s_;
  std::size_t retained_limit_;
  std::thread thread_;
};

}  // namespace

std::unique_ptr<MqttLink> MqttLink::open(const Options& options, std::string& error) {
  if (options.url.websockets()) {
    error = broker_text(options.url) + ": WebSockets are for the web page; here a race is mqtt:// or mqtts://";
    return nullptr;
  }
  int rc = MOSQ_ERR_SUCCESS;
  std::call_once(library_once, [&] { rc = mosquitto_lib_init(); });
  if (rc != MOSQ_ERR_SUCCESS) {
    error = std::string("the MQTT library cannot start: ") + mosquitto_strerror(rc);
    return nullptr;
  }
  return std::make_unique<Link>(options);
}

}  // namespace vesko
