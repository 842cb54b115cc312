#pragma once
// Outside programs a test starts and stops itself (gpsd, vesko with a pipe),
// and the loopback sockets it talks to them through. Ports come from the
// kernel, so tests running at the same time never meet.

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <limits>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace vesko::e2e {

// A running program; stopped by its pid and waited for at the latest when
// this goes out of scope.
class Child {
 public:
  Child() = default;
  // argv[0] is looked up on the PATH; stdout and stderr go to log.
  Child(const std::vector<std::string>& argv, const std::string& log, const std::string& dir = "") {
    pid_ = fork();
    if (pid_ == 0) {
      prctl(PR_SET_PDEATHSIG, SIGTERM);  // no stray process after a crashed test
      if (!dir.empty() && chdir(dir.c_str()) != 0) _exit(126);
      int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (out >= 0) {
        dup2(out, 1);
        dup2(out, 2);
      }
      std::vector<char*> args;
      std::vector<std::string> copy = argv;
      for (std::string& a : copy) args.push_back(a.data());
      args.push_back(nullptr);
      execvp(args[0], args.data());
      _exit(127);
    }
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  ~Child() { stop(); }

  bool running() const { return pid_ > 0; }
  // True once the program has ended (without waiting for it).
  bool exited() {
    if (pid_ <= 0) return true;
    int ws = 0;
    if (waitpid(pid_, &ws, WNOHANG) != pid_) return false;
    pid_ = -1;
    status_ = WIFEXITED(ws) ? WEXITSTATUS(ws) : -1;
    return true;
  }
  // Waits for the program to end by itself; its exit status, or -1.
  int wait() {
    if (pid_ <= 0) return status_;
    int ws = 0;
    waitpid(pid_, &ws, 0);
    pid_ = -1;
    status_ = WIFEXITED(ws) ? WEXITSTATUS(ws) : -1;
    return status_;
  }
  void stop() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    wait();
  }

 private:
  pid_t pid_ = -1;
  int status_ = -1;
};

// A port on 127.0.0.1 that the kernel just handed out for this socket type.
inline int free_port(int type) {
  int fd = socket(AF_INET, type, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  int port = -1;
  if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
      getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0)
    port = ntohs(a.sin_port);
  close(fd);
  return port;
}

inline sockaddr_in loopback(int port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(static_cast<std::uint16_t>(port));
  return a;
}

// Connects to 127.0.0.1:port, trying again while nothing listens there yet.
// receive_buffer > 0 sets the socket's receive buffer first. -1 on timeout.
inline int connect_loopback(int port, double timeout_s, int receive_buffer = 0) {
  auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeout_s);
  while (std::chrono::steady_clock::now() < until) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (receive_buffer > 0) setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receive_buffer, sizeof receive_buffer);
    sockaddr_in a = loopback(port);
    if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) return fd;
    close(fd);
    usleep(20000);
  }
  return -1;
}

// Whether a TCP socket listens on the port of 127.0.0.1 or any address, as
// the kernel lists them: waiting for that connects to nothing.
inline bool tcp_listening(int port) {
  std::FILE* f = std::fopen("/proc/net/tcp", "r");
  if (!f) return false;
  char line[512];
  bool found = false;
  while (!found && std::fgets(line, sizeof line, f)) {
    unsigned local_port = 0, state = 0;
    if (std::sscanf(line, " %*d: %*8s:%x %*8s:%*x %x", &local_port, &state) == 2)
      found = static_cast<int>(local_port) == port && state == 0x0A;
  }
  std::fclose(f);
  return found;
}

// Reads from fd into text until done(text) or the time is up; false when the
// peer closed or the time ran out first.
template <class Done>
bool read_until(int fd, std::string& text, double timeout_s, Done done) {
  auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeout_s);
  while (!done(text)) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
    char buf[65536];
    ssize_t n = read(fd, buf, sizeof buf);
    if (n <= 0) return done(text);
    text.append(buf, static_cast<std::size_t>(n));
  }
  return true;
}

// The number after "key": in a JSON object on one line (nan when absent).
inline double json_number(const std::string& line, const std::string& key) {
  std::size_t at = line.find("\"" + key + "\":");
  if (at == std::string::npos) return std::numeric_limits<double>::quiet_NaN();
  return std::strtod(line.c_str() + at + key.size() + 3, nullptr);
}

// A run whose trace goes through a named pipe that the test reads line by
// line. vesko opens its trace only after its NMEA socket, and the opening
// waits for the pipe's reader: so the test may connect its clients first.
// The pipe holds one page, so the run stays a few passes ahead of the
// test's reading and cannot flood a client that the test waits for.
class TracePipe {
 public:
  explicit TracePipe(const std::string& path) : path_(path) {
    unlink(path.c_str());
    mkfifo(path.c_str(), 0600);
  }
  ~TracePipe() {
    if (fd_ >= 0) close(fd_);
    unlink(path_.c_str());
  }
  const std::string& path() const { return path_; }
  void open_reader() {
    fd_ = open(path_.c_str(), O_RDONLY | O_NONBLOCK);
    fcntl(fd_, F_SETPIPE_SZ, 4096);
  }
  // The next trace line; false at the end (the writer has gone, or the
  // child ended without ever writing) or when the time is up.
  bool next_line(Child& writer, std::string& line, std::chrono::steady_clock::time_point until) {
    while (std::chrono::steady_clock::now() < until) {
      std::size_t nl = buffer_.find('\n');
      if (nl != std::string::npos) {
        line = buffer_.substr(0, nl);
        buffer_.erase(0, nl + 1);
        return true;
      }
      pollfd p{fd_, POLLIN, 0};
      poll(&p, 1, 100);
      char buf[4096];
      ssize_t n = read(fd_, buf, sizeof buf);
      if (n > 0) {
        buffer_.append(buf, static_cast<std::size_t>(n));
        seen_ = true;
      } else if (n == 0 && (seen_ || writer.exited())) {
        return false;  // the writer has closed, or it ended before it opened
      } else {
        usleep(1000);
      }
    }
    return false;
  }

 private:
  std::string path_;
  int fd_ = -1;
  bool seen_ = false;
  std::string buffer_;
};

// The text of "key":"..." in a JSON object on one line ("" when absent).
inline std::string json_text(const std::string& line, const std::string& key) {
  std::string pat = "\"" + key + "\":\"";
  std::size_t at = line.find(pat);
  if (at == std::string::npos) return "";
  at += pat.size();
  return line.substr(at, line.find('"', at) - at);
}

}  // namespace vesko::e2e
