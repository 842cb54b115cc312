#pragma once
// A real MQTT broker for a test: Debian's mosquitto on free loopback ports,
// with a TCP listener, a WebSockets listener, and on request a TLS listener
// whose certificate a test CA of its own signs. It can be killed (gone
// without a word), hung (stopped, its connections open) and started again
// on the same ports, as a broker on the internet can.

#include <sys/stat.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "child_process.h"

namespace vesko::e2e {

// A CA and a certificate it signs for localhost and 127.0.0.1, made by
// openssl in dir: ca.pem, server.pem, server.key. False when openssl fails.
inline bool make_test_certificates(const std::string& dir) {
  const std::string log = dir + "/openssl.log";
  auto run = [&](std::vector<std::string> args) {
    Child c(args, log, dir);
    return c.wait() == 0;
  };
  std::FILE* ext = std::fopen((dir + "/server.ext").c_str(), "w");
  if (!ext) return false;
  std::fputs("subjectAltName=DNS:localhost,IP:127.0.0.1\nbasicConstraints=CA:FALSE\n", ext);
  std::fclose(ext);
  const bool ok =
      run({"openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", "ca.key", "-out", "ca.pem", "-days",
           "2", "-subj", "/CN=Vesko test CA"}) &&
      run({"openssl", "req", "-newkey", "rsa:2048", "-nodes", "-keyout", "server.key", "-out", "server.csr", "-subj",
           "/CN=localhost"}) &&
      run({"openssl", "x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key", "-CAcreateserial",
           "-out", "server.pem", "-days", "2", "-extfile", "server.ext"});
  // The broker may run as its own user (started as root it drops to it).
  chmod((dir + "/server.key").c_str(), 0644);
  return ok;
}

class Broker {
 public:
  // With tls, dir must hold what make_test_certificates makes.
  explicit Broker(const std::string& dir, bool tls = false)
      : dir_(dir), port_(free_port(SOCK_STREAM)), ws_port_(free_port(SOCK_STREAM)),
        tls_port_(tls ? free_port(SOCK_STREAM) : 0) {
    std::string conf =
        "per_listener_settings false\n"
        "allow_anonymous true\n"
        "persistence false\n"
        "log_dest stdout\n"
        "log_type error\nlog_type warning\nlog_type notice\n"
        "listener " + std::to_string(port_) + " 127.0.0.1\n"
        "listener " + std::to_string(ws_port_) + " 127.0.0.1\n"
        "protocol websockets\n";
    if (tls)
      conf += "listener " + std::to_string(tls_port_) + " 127.0.0.1\n" + "cafile " + dir + "/ca.pem\n" +
              "certfile " + dir + "/server.pem\n" + "keyfile " + dir + "/server.key\n";
    std::FILE* f = std::fopen((dir + "/mosquitto.conf").c_str(), "w");
    if (f) {
      std::fputs(conf.c_str(), f);
      std::fclose(f);
    }
  }

  int port() const { return port_; }
  int ws_port() const { return ws_port_; }
  int tls_port() const { return tls_port_; }
  std::string url(const std::string& race, int port = 0) const {
    return "mqtt://127.0.0.1:" + std::to_string(port ? port : port_) + "/" + race;
  }

  // Starts it (again) and waits until it takes connections; false when it
  // does not within 10 s.
  bool start() {
    // Debian installs it in /usr/sbin, which a user's PATH may leave out.
    const std::string exe = access("/usr/sbin/mosquitto", X_OK) == 0 ? "/usr/sbin/mosquitto" : "mosquitto";
    child_ = std::make_unique<Child>(std::vector<std::string>{exe, "-c", dir_ + "/mosquitto.conf"},
                                     dir_ + "/mosquitto-" + std::to_string(++starts_) + ".log");
    for (int port : {port_, ws_port_, tls_port_}) {
      if (port == 0) continue;
      const int fd = connect_loopback(port, 10);
      if (fd < 0) return false;
      close(fd);
    }
    return true;
  }
  // Gone at once, without a word to its clients.
  void kill() {
    if (child_) {
      child_->signal(SIGKILL);
      child_->wait();
    }
    child_.reset();
  }
  // Alive but deaf: its connections stay open and nothing is read.
  void hang() {
    if (child_) child_->signal(SIGSTOP);
  }
  void wake() {
    if (child_) child_->signal(SIGCONT);
  }
  ~Broker() {
    wake();
    child_.reset();
  }

 private:
  std::string dir_;
  int port_, ws_port_, tls_port_;
  int starts_ = 0;
  std::unique_ptr<Child> child_;
};

}  // namespace vesko::e2e
