#include "util/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace vesko {
namespace {

// --- what a signal removes -----------------------------------------------

// The temporary files and directories that exist at a moment, kept where a
// signal handler can read them without taking a lock or memory: a slot's
// path is written before it is marked in use, and a slot marked free is
// never read.
enum SlotKind { free_slot = 0, file_slot = 1, dir_slot = 2, busy_slot = 3 };
struct TemporarySlot {
  std::atomic<int> kind{free_slot};
  char path[4096];
};
constexpr int temporary_slots = 32;
TemporarySlot temporaries[temporary_slots];
std::atomic<pid_t> child_to_end{0};

// The slot now holding path, or -1 when none is free or the path is too
// long (the temporary is then only removed in the ordinary way).
int remember(const std::string& path, SlotKind kind) {
  if (path.size() >= sizeof temporaries[0].path) return -1;
  for (int i = 0; i < temporary_slots; ++i) {
    int expected = free_slot;
    if (temporaries[i].kind.compare_exchange_strong(expected, busy_slot)) {
      std::memcpy(temporaries[i].path, path.c_str(), path.size() + 1);
      temporaries[i].kind.store(kind);
      return i;
    }
  }
  return -1;
}

void forget(int& slot) {
  if (slot >= 0) temporaries[slot].kind.store(free_slot);
  slot = -1;
}

// A directory tree removed with system calls alone (no memory taken, no
// lock), as a signal handler may; a few levels deep at most.
struct LinuxDirent {
  std::uint64_t ino;
  std::int64_t off;
  unsigned short reclen;
  unsigned char type;
  char name[1];
};

// The entries of a directory, read with the system call itself (readdir
// takes memory). The web page has no signals and no temporary directories.
long read_entries(int fd, char* buffer, std::size_t size) noexcept {
#ifdef __EMSCRIPTEN__
  (void)fd, (void)buffer, (void)size;
  return 0;
#else
  return ::syscall(SYS_getdents64, fd, buffer, size);
#endif
}

void remove_tree_now(int parent, const char* name, int depth) noexcept {
  const int fd = ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd >= 0) {
    alignas(8) char buffer[4096];
    // Entries removed while the directory is read may hide others: read it
    // again until a reading removes nothing.
    for (bool removed = true; removed;) {
      removed = false;
      ::lseek(fd, 0, SEEK_SET);
      for (;;) {
        const long n = read_entries(fd, buffer, sizeof buffer);
        if (n <= 0) break;
        for (long at = 0; at < n;) {
          const auto* d = reinterpret_cast<const LinuxDirent*>(buffer + at);
          at += d->reclen;
          if (d->name[0] == '.' && (d->name[1] == 0 || (d->name[1] == '.' && d->name[2] == 0))) continue;
          if (::unlinkat(fd, d->name, 0) == 0) {
            removed = true;
          } else if ((errno == EISDIR || errno == EPERM) && depth < 4) {
            remove_tree_now(fd, d->name, depth + 1);
            removed = true;
          }
        }
      }
    }
    ::close(fd);
  }
  ::unlinkat(parent, name, AT_REMOVEDIR);
}

extern "C" void remove_temporaries_and_end(int sig) {
  remove_temporaries_now();
  ::signal(sig, SIG_DFL);
  ::raise(sig);  // delivered with the old action once the handler returns
}

// --- writing -----------------------------------------------------------------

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
  FileSet set;
  return set.write(path, bytes, error) && set.commit(error);
}

namespace {

// "is the file at path one the user may replace": false with the reason
// when it exists and may not be written, as an open for writing would say.
bool writable_if_there(const std::string& path, std::string& error) {
  if (::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0 || errno == ENOENT) return true;
  error = failure(path, errno);
  return false;
}

// A name beside target for a temporary file, made with O_EXCL (a link
// planted there is never followed): ".NAME.XXXXXX".
int temporary_beside(const std::string& target, std::string& temp) {
  const std::size_t slash = target.rfind('/');
  const std::string dir = slash == std::string::npos ? "" : target.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
  temp = dir + "." + name + ".XXXXXX";
  return ::mkostemp(temp.data(), O_CLOEXEC);
}

// Keeps the file at target under a second name beside it, so that a set
// can put it back; "" when it cannot (a file system without hard links).
std::string keep_beside(const std::string& target) {
  for (int tries = 0; tries < 10; ++tries) {
    std::string name;
    const int fd = temporary_beside(target, name);
    if (fd < 0) return "";
    ::close(fd);
    ::unlink(name.c_str());
    // link never follows a link planted under the name meanwhile: it fails.
    if (::link(target.c_str(), name.c_str()) == 0) return name;
    if (errno != EEXIST) return "";
  }
  return "";
}

// Holds back every signal that can be held for its lifetime.
class SignalsHeld {
 public:
  SignalsHeld() {
    sigset_t all;
    sigfillset(&all);
    ::pthread_sigmask(SIG_BLOCK, &all, &old_);
  }
  ~SignalsHeld() { ::pthread_sigmask(SIG_SETMASK, &old_, nullptr); }

 private:
  sigset_t old_;
};

}  // namespace

FileSet::~FileSet() { discard(); }

void FileSet::discard() {
  for (Entry& e : entries_) {
    if (!e.temp.empty()) ::unlink(e.temp.c_str());
    forget(e.slot);
  }
  entries_.clear();
}

bool FileSet::write(const std::string& path, std::string_view bytes, std::string& error) {
  Entry e;
  e.asked = e.target = path;
  struct stat st{};
  const bool exists = ::stat(path.c_str(), &st) == 0;
  if (exists && S_ISDIR(st.st_mode)) {
    error = path + ": is a directory";
    return false;
  }
  if (exists && !writable_if_there(path, error)) return false;
  if (exists && !S_ISREG(st.st_mode)) {
    // A device or a FIFO has no place beside it to rename from: it gets the
    // bytes as they come, still checked, when the set is committed.
    e.device = true;
    e.in_place = std::string(bytes);
    entries_.push_back(std::move(e));
    return true;
  }
  // A rename replaces a symbolic link, not the file it points to; write
  // beside that file instead.
  if (char* real = exists ? ::realpath(path.c_str(), nullptr) : nullptr) {
    e.target = real;
    std::free(real);
  }
  const int fd = temporary_beside(e.target, e.temp);
  if (fd < 0) {
    error = failure(path, errno);
    return false;
  }
  e.slot = remember(e.temp, file_slot);
  static const mode_t new_mode = new_file_mode();  // the program never changes its umask
  const mode_t mode = exists ? (st.st_mode & 07777) : new_mode;
  bool ok = ::fchmod(fd, mode) == 0 && write_all(fd, bytes);
  int err = ok ? 0 : errno;
  if (::close(fd) != 0 && ok) {
    ok = false;
    err = errno;
  }
  entries_.push_back(std::move(e));
  if (!ok) {
    error = failure(path, err);
    discard();
  }
  return ok;
}

bool FileSet::remove(const std::string& path, std::string& error) {
  struct stat st{};
  if (::lstat(path.c_str(), &st) != 0) {
    if (errno == ENOENT) return true;
    error = failure(path, errno);
    return false;
  }
  if (S_ISDIR(st.st_mode)) {
    error = path + ": is a directory";
    return false;
  }
  if (!writable_if_there(path, error)) return false;
  Entry e;
  e.asked = e.target = path;
  entries_.push_back(std::move(e));
  return true;
}

bool FileSet::commit(std::string& error) {
  SignalsHeld held;
  // What each file was before, for a set of more than one: kept under a
  // second name until every file is in place.
  struct Before {
    bool existed = false;
    std::string kept;
  };
  std::vector<Before> before(entries_.size());
  const bool several = entries_.size() > 1;
  std::size_t done = 0;
  int err = 0;
  for (; done < entries_.size(); ++done) {
    Entry& e = entries_[done];
    if (e.device) continue;
    struct stat st{};
    before[done].existed = ::lstat(e.target.c_str(), &st) == 0;
    if (several && before[done].existed) before[done].kept = keep_beside(e.target);
    const bool ok = e.temp.empty() ? (::unlink(e.target.c_str()) == 0 || errno == ENOENT)
                                   : ::rename(e.temp.c_str(), e.target.c_str()) == 0;
    if (!ok) {
      err = errno;
      break;
    }
    e.temp.clear();
    forget(e.slot);
  }
  if (err != 0) {
    error = failure(entries_[done].asked, err);
    // Put back what was replaced, the last first.
    for (std::size_t i = done; i-- > 0;) {
      const Entry& e = entries_[i];
      if (e.device) continue;
      if (!before[i].kept.empty())
        ::rename(before[i].kept.c_str(), e.target.c_str());
      else if (!before[i].existed)
        ::unlink(e.target.c_str());
    }
    if (!before[done].kept.empty()) ::unlink(before[done].kept.c_str());
    discard();
    return false;
  }
  for (const Before& b : before)
    if (!b.kept.empty()) ::unlink(b.kept.c_str());
  bool ok = true;
  for (const Entry& e : entries_) {
    if (!e.device || !ok) continue;
    const int fd = ::open(e.target.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0 || !write_all(fd, e.in_place)) {
      error = failure(e.asked, errno);
      ok = false;
    }
    if (fd >= 0 && ::close(fd) != 0 && ok) {
      error = failure(e.asked, errno);
      ok = false;
    }
  }
  entries_.clear();
  return ok;
}

TailFile::~TailFile() {
  if (fd_ >= 0) ::close(fd_);
  if (!temp_.empty()) ::unlink(temp_.c_str());
  forget(slot_);
}

bool TailFile::open(const std::string& path, std::string& error) {
  asked_ = target_ = path;
  struct stat st{};
  const bool exists = ::stat(path.c_str(), &st) == 0;
  if (exists && S_ISDIR(st.st_mode)) {
    error = path + ": is a directory";
    return false;
  }
  if (exists && !S_ISREG(st.st_mode)) {
    error = path + ": not a regular file (it is rewritten at its end as the run goes)";
    return false;
  }
  if (exists && !writable_if_there(path, error)) return false;
  if (char* real = exists ? ::realpath(path.c_str(), nullptr) : nullptr) {
    target_ = real;
    std::free(real);
  }
  // The temporary file is made by the first rewrite, so that a process
  // killed before it leaves nothing behind; here only whether it can be.
  const std::size_t slash = target_.rfind('/');
  const std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : target_.substr(0, slash);
  if (::faccessat(AT_FDCWD, dir.c_str(), W_OK | X_OK, AT_EACCESS) != 0) {
    error = failure(path, errno);
    return false;
  }
  mode_ = exists ? (st.st_mode & 07777) : 0;
  exists_ = exists;
  return true;
}

bool TailFile::rewrite(std::size_t at, std::string_view bytes, std::string& error) {
  if (fd_ < 0 && !placed_) {
    SignalsHeld held;  // made and remembered as one step
    fd_ = temporary_beside(target_, temp_);
    if (fd_ >= 0) slot_ = remember(temp_, file_slot);
    static const mode_t new_mode = new_file_mode();
    if (fd_ < 0 || ::fchmod(fd_, exists_ ? mode_ : new_mode) != 0) {
      error = failure(asked_, errno);
      return false;
    }
  }
  if (fd_ < 0 || at > size_) {
    error = asked_ + ": not open";
    return false;
  }
  // What the write covers now, to put back when it fails part-way.
  std::string old(size_ - at, '\0');
  if (!old.empty() && ::pread(fd_, old.data(), old.size(), static_cast<off_t>(at)) != static_cast<ssize_t>(old.size())) {
    error = failure(asked_, errno);
    return false;
  }
  bool ok = true;
  std::size_t put = 0;
  while (put < bytes.size()) {
    const ssize_t n = ::pwrite(fd_, bytes.data() + put, bytes.size() - put, static_cast<off_t>(at + put));
    if (n < 0) {
      if (errno == EINTR) continue;
      ok = false;
      break;
    }
    put += static_cast<std::size_t>(n);
  }
  const std::size_t length = at + bytes.size();
  if (ok && length < size_ && ::ftruncate(fd_, static_cast<off_t>(length)) != 0) ok = false;
  if (!ok) {
    const int err = errno;
    // The bytes put back lie where the file already had room.
    (void)!::pwrite(fd_, old.data(), old.size(), static_cast<off_t>(at));
    (void)!::ftruncate(fd_, static_cast<off_t>(size_));
    error = failure(asked_, err);
    return false;
  }
  size_ = length;
  if (!temp_.empty()) {
    // The first whole state: now the file may appear.
    if (::rename(temp_.c_str(), target_.c_str()) != 0) {
      error = failure(asked_, errno);
      return false;
    }
    temp_.clear();
    forget(slot_);
    placed_ = true;
  }
  return true;
}

bool TailFile::close(std::string& error) {
  if (fd_ < 0) return true;
  const int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0) {
    error = failure(asked_, errno);
    return false;
  }
  return true;
}

TemporaryDirectory::TemporaryDirectory() {
  const char* base = std::getenv("TMPDIR");
  std::string t = std::string(base && *base ? base : "/tmp") + "/vesko-XXXXXX";
  SignalsHeld held;  // made and remembered as one step
  if (::mkdtemp(t.data())) {
    path_ = t;
    slot_ = remember(path_, dir_slot);
  }
}

TemporaryDirectory::~TemporaryDirectory() {
  if (path_.empty()) return;
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
  forget(slot_);
}

void end_child_with_program(pid_t pid) { child_to_end.store(pid); }

void remove_temporaries_now() noexcept {
  const int saved = errno;
  if (const pid_t child = child_to_end.exchange(0); child > 0) {
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
  }
  for (TemporarySlot& t : temporaries) {
    const int kind = t.kind.load();
    if (kind == file_slot)
      ::unlink(t.path);
    else if (kind == dir_slot)
      remove_tree_now(AT_FDCWD, t.path, 0);
  }
  errno = saved;
}

void remove_temporaries_on_signals() {
  struct sigaction sa{};
  sa.sa_handler = remove_temporaries_and_end;
  sigemptyset(&sa.sa_mask);
  for (int sig : {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGALRM, SIGUSR1, SIGUSR2, SIGXCPU, SIGVTALRM, SIGPROF})
    ::sigaction(sig, &sa, nullptr);
  ::signal(SIGPIPE, SIG_IGN);
  ::signal(SIGXFSZ, SIG_IGN);
}

std::string too_large(const std::string& path, std::size_t limit, const std::string& what) {
  const std::string size = limit % (1u << 30) == 0   ? std::to_string(limit >> 30) + " GB"
                           : limit % (1u << 20) == 0 ? std::to_string(limit >> 20) + " MB"
                           : limit % 1024 == 0    ? std::to_string(limit >> 10) + " KB"
                                                  : std::to_string(limit) + " bytes";
  return path + ": larger than " + what + " may be (" + size + ")";
}

bool read_small_file(const std::string& path, std::string& bytes, std::string& error, std::size_t limit,
                     const std::string& what) {
  // Said before a byte is read: a file of gigabytes is not worth a look.
  struct stat st{};
  if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && static_cast<std::uintmax_t>(st.st_size) > limit) {
    error = too_large(path, limit, what);
    return false;
  }
  std::string read;
  if (!read_whole_file(path, read, error, limit + 1)) return false;
  if (read.size() > limit) {
    error = too_large(path, limit, what);
    return false;
  }
  bytes = std::move(read);
  return true;
}

bool standard_output_written(std::string& error) {
  // A text longer than the stream's buffer was partly written already, and
  // the write that failed then left its reason in errno.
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
