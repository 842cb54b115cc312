#include "hosts/recorders.h"

#include <algorithm>
#include <cstdio>

#include "hosts/shutdown.h"
#include "pc/host.h"
#include "pc/png_writer.h"

namespace vesko {

void write_visible_page(const Screen& screen, const std::string& file) {
  std::string error;
  if (!write_page_png(file, screen.page_pixels(screen.visualpage()), error)) throw RunError(error, 1);
}

void FrameWriter::write(const Page& page) {
  if (dir_.empty()) return;
  char name[32];
  std::snprintf(name, sizeof name, "/frame-%06ld.png", ++frame_);
  std::string error;
  if (!packer_.write(dir_ + name, page, error)) throw RunError(error, 1);
}

SoundLog::SoundLog(const std::string& path) {
  std::string error;
  if (path.empty() || file_.open(path, error)) return;
  // A signal that ends the run while the open waits (for a FIFO's reader)
  // is the orderly end of a run that had not begun.
  if (shutdown_requested()) throw ShutdownRequest();
  throw RunError(error, 1);
}

void SoundLog::flush() {
  if (!file_.flush()) throw RunError(file_.error(), 1);
}

void SoundLog::close() {
  if (!file_.close()) throw RunError(file_.error(), 1);
}

void SoundLog::change(std::int64_t ms, int hz) {
  hz = std::max(0, hz);
  if (hz == hz_) return;
  hz_ = hz;
  if (!file_.is_open()) return;
  char line[48];
  if (hz == 0)
    std::snprintf(line, sizeof line, "%lld off\n", static_cast<long long>(ms));
  else
    std::snprintf(line, sizeof line, "%lld %d\n", static_cast<long long>(ms), hz);
  file_.write(line);
}

}  // namespace vesko
