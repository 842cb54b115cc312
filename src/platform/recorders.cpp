#include "platform/recorders.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/host.h"
#include "platform/png_writer.h"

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
  if (!write_page_png(dir_ + name, page, error)) throw RunError(error, 1);
}

SoundLog::SoundLog(const std::string& path) {
  if (path.empty()) return;
  file_ = std::fopen(path.c_str(), "w");
  if (!file_) throw RunError(path + ": " + std::strerror(errno), 1);
}

SoundLog::~SoundLog() {
  if (file_) std::fclose(file_);
}

void SoundLog::change(std::int64_t ms, int hz) {
  hz = std::max(0, hz);
  if (hz == hz_) return;
  hz_ = hz;
  if (!file_) return;
  if (hz == 0)
    std::fprintf(file_, "%lld off\n", static_cast<long long>(ms));
  else
    std::fprintf(file_, "%lld %d\n", static_cast<long long>(ms), hz);
}

}  // namespace vesko
