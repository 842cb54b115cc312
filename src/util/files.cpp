#include "util/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace vesko {
namespace {

std::string failure(const std::string& path, int err) { return path + ": " + std::strerror(err); }

// Writes all of bytes; false with errno set when a write fails. A write
// that takes only part (a disk that fills up) is followed by one that
// reports why.
bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// The permissions a newly made file gets: 0666 less the umask, read from
// /proc so that no other thread sees the umask changed for a moment.
mode_t new_file_mode() {
  mode_t mask = 022;
  if (std::FILE* f = std::fopen("/proc/self/status", "r")) {
    char line[128];
    unsigned m;
    while (std::fgets(line, sizeof line, f))
      if (std::sscanf(line, "Umask: %o", &m) == 1) mask = static_cast<mode_t>(m);
    std::fclose(f);
  }
  return 0666 & ~mask;
}

}  // namespace

bool read_whole_file(const std::string& path, std::string& bytes, std::string& error, std::size_t limit) {
  // O_NONBLOCK: opening a FIFO must not wait for a writer before we can see
  // that it is one.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    error = failure(path, errno);
    return false;
  }
  struct stat st{};
  const bool known = ::fstat(fd, &st) == 0;
  if (!known || !S_ISREG(st.st_mode)) {
    error = !known                 ? failure(path, errno)
            : S_ISDIR(st.st_mode) ? path + ": is a directory, not a file"
                                  : path + ": not a regular file";
    ::close(fd);
    return false;
  }
  std::string out;
  char chunk[65536];
  while (out.size() < limit) {
    const std::size_t want = std::min(sizeof chunk, limit - out.size());
    const ssize_t n = ::read(fd, chunk, want);
    if (n < 0) {
      if (errno == EINTR) continue;
      error = failure(path, errno);
      ::close(fd);
      return false;
    }
    if (n == 0) break;
    out.append(chunk, static_cast<std::size_t>(n));
  }
  ::close(fd);
  bytes = std::move(out);
  return true;
}

bool write_whole_file(const std::string& path, std::string_view bytes, std::string& error) {
  std::string target = path;
  struct stat st{};
  const bool exists = ::stat(path.c_str(), &st) == 0;
  if (exists && !S_ISREG(st.st_mode)) {
    if (S_ISDIR(st.st_mode)) {
      error = path + ": is a directory";
      return false;
    }
    // A device or a FIFO has no place beside it to rename from: it gets the
    // bytes as they come, still checked.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0 || !write_all(fd, bytes)) {
      error = failure(path, errno);
      if (fd >= 0) ::close(fd);
      return false;
    }
    if (::close(fd) != 0) {
      error = failure(path, errno);
      return false;
    }
    return true;
  }
  // A rename replaces a symbolic link, not the file it points to; write
  // beside that file instead.
  if (char* real = exists ? ::realpath(path.c_str(), nullptr) : nullptr) {
    target = real;
    std::free(real);
  }
  const std::size_t slash = target.rfind('/');
  const std::string dir = slash == std::string::npos ? "" : target.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
  std::string temp = dir + "." + name + ".XXXXXX";
  const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) {
    error = failure(path, errno);
    return false;
  }
  static const mode_t new_mode = new_file_mode();  // the program never changes its umask
  const mode_t mode = exists ? (st.st_mode & 07777) : new_mode;
  bool ok = ::fchmod(fd, mode) == 0 && write_all(fd, bytes);
  int err = ok ? 0 : errno;
  if (::close(fd) != 0 && ok) {
    ok = false;
    err = errno;
  }
  if (ok && ::rename(temp.c_str(), target.c_str()) != 0) {
    ok = false;
    err = errno;
  }
  if (!ok) {
    ::unlink(temp.c_str());
    error = failure(path, err);
  }
  return ok;
}

bool standard_output_written(std::string& error) {
  // A text longer than the stream's buffer went out in part while it was
  // printed; a write that failed then left its reason in errno, and the
  // flush after it may fail without one.
  const int earlier = std::ferror(stdout) ? errno : 0;
  errno = 0;
  if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return true;
  const int why = errno != 0 ? errno : earlier;
  error = why != 0 ? failure("standard output", why) : "standard output: cannot be written";
  return false;
}

StreamFile::~StreamFile() {
  if (fd_ >= 0) close();
}

bool StreamFile::open(const std::string& path, std::string& error) {
  path_ = path;
  fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd_ < 0) {
    error = failure(path, errno);
    return false;
  }
  struct stat st{};
  regular_ = ::fstat(fd_, &st) == 0 && S_ISREG(st.st_mode);
  return true;
}

void StreamFile::write(std::string_view text) {
  if (fd_ < 0 || failed()) return;
  buffer_.append(text);
  if (buffer_.size() >= 65536) flush();
}

bool StreamFile::flush() {
  if (fd_ < 0) return !failed();
  if (failed()) return false;
  if (buffer_.empty()) return true;
  if (!write_all(fd_, buffer_)) {
    errno_ = errno;
    // Whatever of this flush reached the file may end inside a line; cut it
    // off so the file ends with the last whole line written before.
    const bool cut = regular_ && ::ftruncate(fd_, static_cast<off_t>(whole_)) == 0;
    (void)cut;  // a file that cannot be cut is no worse than before
    buffer_.clear();
    return false;
  }
  whole_ += static_cast<long long>(buffer_.size());
  buffer_.clear();
  return true;
}

bool StreamFile::close() {
  if (fd_ < 0) return !failed();
  flush();
  if (::close(fd_) != 0 && !failed()) errno_ = errno;
  fd_ = -1;
  return !failed();
}

std::string StreamFile::error() const { return failed() ? failure(path_, errno_) : std::string(); }

}  // namespace vesko
