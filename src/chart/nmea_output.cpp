// The sockets of the NMEA output. Everything runs in the main loop's thread
// between two passes and never waits: a plotter that stops reading must not
// stop the yacht.

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "chart/nmea.h"

namespace vesko {
namespace {

// A client may lag this far behind (past what the kernel holds for it)
// before it is dropped: some minutes of bursts at the window's pace.
constexpr std::size_t max_pending = 64 * 1024;
// The kernel's share is capped as well, so that a stalled client is found
// out after a few hundred bursts and not after megabytes.
constexpr int client_send_buffer = 64 * 1024;

class Socket {
 public:
  explicit Socket(int fd = -1) : fd_(fd) {}
  ~Socket() {
    if (fd_ >= 0) ::close(fd_);
  }
  Socket(Socket&& o) noexcept : fd_(o.fd_) { o.fd_ = -1; }
  Socket& operator=(Socket&& o) noexcept {
    std::swap(fd_, o.fd_);
    return *this;
  }
  int fd() const { return fd_; }

 private:
  int fd_;
};

// What one call takes from one client or socket: enough for many bursts of
// a plotter, little enough that a flood cannot hold up a pass.
constexpr std::size_t max_read = 16 * 1024;
constexpr int max_datagrams = 64;

// Every address the host name gives, for the socket type of a.
struct AddressList {
  addrinfo* list = nullptr;
  ~AddressList() {
    if (list) freeaddrinfo(list);
  }
};

bool resolve(const char* option, const NmeaAddress& a, AddressList& out, std::string& error) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = a.kind == NmeaAddress::udp ? SOCK_DGRAM : SOCK_STREAM;
  int rc = getaddrinfo(a.host.c_str(), std::to_string(a.port).c_str(), &hints, &out.list);
  if (rc != 0) {
    error = std::string(option) + " " + nmea_url(a) + ": " + gai_strerror(rc);
    return false;
  }
  return true;
}

class UdpOutput : public NmeaOutput {
 public:
  explicit UdpOutput(Socket s) : s_(std::move(s)) {}
  // One datagram a sentence: what plotters listening on UDP expect. A refused
  // or lost datagram is no error (nobody may be listening yet).
  void send(std::string_view burst) override {
    std::size_t start = 0;
    while (start < burst.size()) {
      std::size_t end = burst.find('\n', start);
      end = end == std::string_view::npos ? burst.size() : end + 1;
      (void)::send(s_.fd(), burst.data() + start, end - start, MSG_DONTWAIT | MSG_NOSIGNAL);
      start = end;
    }
  }

 private:
  Socket s_;
};

class TcpOutput : public NmeaOutput {
 public:
  explicit TcpOutput(Socket listener) : listener_(std::move(listener)) {}

  void send(std::string_view burst) override {
    accept_waiting();
    for (Client& c : clients_) {
      if (c.pending.size() + burst.size() > max_pending) {
        c.dropped = true;  // too far behind: what it has not taken is lost
        continue;
      }
      c.pending.append(burst);
      flush(c);
    }
    for (Client& c : clients_)
      if (c.dropped) {
        // Reset, not closed: a close would queue behind the data the client
        // never takes, and the kernel would keep it all for that client.
        linger now{1, 0};
        setsockopt(c.s.fd(), SOL_SOCKET, SO_LINGER, &now, sizeof now);
      }
    std::erase_if(clients_, [](const Client& c) { return c.dropped; });
  }

  struct Client {
    Socket s;
    std::string pending;
    bool dropped = false;
    LineAssembler lines;
  };

  void receive(std::vector<std::string>& lines, NmeaInputCounts& counts) override {
    accept_waiting();
    char buf[4096];
    for (Client& c : clients_) {
      for (std::size_t taken = 0; taken < max_read;) {
        const ssize_t n = ::recv(c.s.fd(), buf, sizeof buf, MSG_DONTWAIT);
        if (n <= 0) {
          // 0: the client has closed its side; it may still read.
          break;
        }
        c.lines.feed(std::string_view(buf, static_cast<std::size_t>(n)), lines, counts);
        taken += static_cast<std::size_t>(n);
      }
    }
  }

 private:
  void accept_waiting() {
    for (;;) {
      int fd = ::accept4(listener_.fd(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
      if (fd < 0) return;  // none waiting (or a connection that gave up)
      int size = client_send_buffer;
      setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &size, sizeof size);
      clients_.push_back(Client{Socket(fd), {}, false, {}});
    }
  }

  static void flush(Client& c) {
    while (!c.pending.empty()) {
      ssize_t n = ::send(c.s.fd(), c.pending.data(), c.pending.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
      if (n > 0) {
        c.pending.erase(0, static_cast<std::size_t>(n));
      } else if (n < 0 && errno == EINTR) {
        continue;
      } else {
        // EAGAIN: the kernel holds all it will; the rest waits in pending.
        // Anything else: the client has gone.
        if (!(n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))) c.dropped = true;
        return;
      }
    }
  }

  Socket listener_;
  std::vector<Client> clients_;
};

class UdpInput : public NmeaInput {
 public:
  explicit UdpInput(Socket s) : s_(std::move(s)) {}
  void receive(std::vector<std::string>& lines, NmeaInputCounts& counts) override {
    // One byte more than a datagram of sentences may usefully hold: a
    // larger one is cut, and its cut line counted as too long.
    char buf[max_read + 1];
    for (int k = 0; k < max_datagrams; ++k) {
      const ssize_t n = ::recv(s_.fd(), buf, sizeof buf, MSG_DONTWAIT);
      if (n < 0) return;
      LineAssembler datagram;
      datagram.feed(std::string_view(buf, static_cast<std::size_t>(n)), lines, counts);
      datagram.end(lines, counts);
    }
  }

 private:
  Socket s_;
};

}  // namespace

namespace {

// The first socket of the address's that ready() makes ready (bound or
// connected), or none, with one line in error naming the last reason; ready
// leaves errno set when it fails.
template <class Ready>
std::optional<Socket> open_socket(const char* option, const NmeaAddress& a, const char* doing, std::string& error,
                                  Ready ready) {
  AddressList addresses;
  if (!resolve(option, a, addresses, error)) return std::nullopt;
  std::string why = "no address";
  for (addrinfo* ai = addresses.list; ai; ai = ai->ai_next) {
    Socket s(::socket(ai->ai_family, ai->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, ai->ai_protocol));
    if (s.fd() >= 0 && ready(s, *ai)) return s;
    why = std::strerror(errno);
  }
  error = std::string(option) + " " + nmea_url(a) + ": " + doing + why;
  return std::nullopt;
}

// Bound for listening, IPv6 on IPv6 alone, and beside another socket on
// the same port (NMEA over UDP is shared; a TCP port comes back at once).
bool bind_for_listening(Socket& s, const addrinfo& ai) {
  int one = 1;
  setsockopt(s.fd(), SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  if (ai.ai_family == AF_INET6) setsockopt(s.fd(), IPPROTO_IPV6, IPV6_V6ONLY, &one, sizeof one);
  return ::bind(s.fd(), ai.ai_addr, ai.ai_addrlen) == 0;
}

}  // namespace

std::unique_ptr<NmeaInput> NmeaInput::open(const NmeaAddress& a, std::string& error) {
  auto s = open_socket("--nmea-in", a, "cannot listen there: ", error, bind_for_listening);
  return s ? std::make_unique<UdpInput>(std::move(*s)) : nullptr;
}

std::unique_ptr<NmeaOutput> NmeaOutput::open(const NmeaAddress& a, std::string& error) {
  if (a.kind == NmeaAddress::udp) {
    auto s = open_socket("--nmea", a, "cannot send there: ", error, [](Socket& s, const addrinfo& ai) {
      // A broadcast address (255.255.255.255, a subnet's) is refused
      // without this; to any other it makes no difference.
      int on = 1;
      setsockopt(s.fd(), SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
      // Connected, so that the socket takes datagrams from nowhere else.
      return ::connect(s.fd(), ai.ai_addr, ai.ai_addrlen) == 0;
    });
    return s ? std::make_unique<UdpOutput>(std::move(*s)) : nullptr;
  }
  auto s = open_socket("--nmea", a, "cannot listen there: ", error, [](Socket& s, const addrinfo& ai) {
    return bind_for_listening(s, ai) && ::listen(s.fd(), 16) == 0;
  });
  return s ? std::make_unique<TcpOutput>(std::move(*s)) : nullptr;
}

}  // namespace vesko
