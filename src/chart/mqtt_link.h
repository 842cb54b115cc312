#pragma once
// The connection of a race to its MQTT broker. A thread of the link's own
// runs libmosquitto's network loop; between it and the pass are two
// bounded queues under one lock, so that a pass never waits on the network:
// publish puts a message in and returns, take hands over what came in.
//
// The link connects in the background and keeps at it: a broker that is down
// at the start, goes away or refuses is tried again after a back-off that
// doubles up to a limit (with some jitter, so that a fleet does not come
// back all at once). While it is away a report is not kept (the next pass's
// says more), but a retained message is, and is published again on every
// connection: a broker that comes back without its memory gets it again.
//
// mqtt:// and mqtts:// (TLS, checked against the system's certificates:
// OpenSSL's default paths, which SSL_CERT_FILE and SSL_CERT_DIR move); the
// WebSockets schemes are the web page's.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "chart/race_url.h"

namespace vesko {

struct MqttMessage {
  std::string topic, payload;
  bool retained = false;
};

class MqttLink {
 public:
  enum class State {
    connecting,  // an attempt under way (also the first)
    connected,   // the broker took us and our subscriptions went out
    offline,     // the last attempt failed or the connection was lost: waiting to try again
  };
  struct Options {
    RaceUrl url;
    std::vector<std::string> subscriptions;
    std::size_t inbox_limit = 8192;     // messages waiting for take
    std::size_t max_payload = 96 * 1024;  // larger incoming messages are dropped
    std::size_t retained_limit = 64;      // topics a retained message is kept for
    double retry_first = 0.5, retry_max = 15;  // back-off, seconds
    double connect_timeout = 10;        // for an attempt to be taken
    int keepalive = 10;                 // seconds
    // When given, every message that comes in (and is not too large) goes
    // to it, in the link's thread, instead of to the inbox: a reader that
    // checks messages where it costs the pass nothing. It must not wait.
    std::function<void(const MqttMessage&)> deliver;
  };
  struct Counts {
    std::uint64_t received = 0;    // messages put in the inbox
    std::uint64_t inbox_full = 0;  // dropped: the pass had not taken enough
    std::uint64_t too_large = 0;   // dropped: larger than max_payload
    std::uint64_t published = 0;   // handed to the broker's connection
    std::uint64_t unsent = 0;      // dropped: no connection, or the outbox full
    std::uint64_t connects = 0;    // connections the broker took
    std::uint64_t losses = 0;      // connections lost or attempts failed
  };

  // Starts the link's thread; never waits for the broker. Null with one
  // line in error when the link cannot be made at all (a WebSockets URL,
  // the library failing).
  static std::unique_ptr<MqttLink> open(const Options& options, std::string& error);
  virtual ~MqttLink() = default;

  // Never waits. A report (retain false) goes out with QoS 0 if there is a
  // connection; a retained message with QoS 1, now or on the next
  // connection, and again on every later one (the last one given per topic).
  virtual void publish(const std::string& topic, const std::string& payload, bool retain = false) = 0;
  // Everything that came in since the last call, in order.
  virtual std::vector<MqttMessage> take() = 0;
  virtual State state() const = 0;
  virtual Counts counts() const = 0;
  // Retained messages the broker has not confirmed on this connection.
  virtual std::size_t retained_unconfirmed() const = 0;
  // Why the link is not connected (the last failure), "" when it is.
  virtual std::string problem() const = 0;
};

}  // namespace vesko
