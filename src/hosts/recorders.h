#pragma once
// What a run records on request (through RecordersHost, whatever its host):
// the pages that become visible as PNG files, and the changes of the speaker
// as lines of text. The host's clock gives the time a change carries
// (virtual or real); the line format is the same.

#include <cstdint>
#include <cstdio>
#include <string>

#include "util/files.h"
#include "pc/png_writer.h"
#include "pc/screen.h"

namespace vesko {

// Writes the visible page of the screen as a PNG file, for a key script's
// shot. Throws RunError (status 1) when the file cannot be written.
void write_visible_page(const Screen& screen, const std::string& file);

// Writes each page it is given as DIR/frame-NNNNNN.png, numbered from
// 000001. With an empty directory it writes nothing.
class FrameWriter {
 public:
  explicit FrameWriter(std::string dir) : dir_(std::move(dir)) {}
  bool active() const { return !dir_.empty(); }
  // Throws RunError (status 1) when the file cannot be written.
  void write(const Page& page);

 private:
  std::string dir_;
  long frame_ = 0;
  FramePacker packer_;
};

// Writes one line for every change of the speaker: "<ms> <hz>" when a tone
// starts or changes, "<ms> off" when it falls silent. A request for what
// already plays is no change. With an empty path it writes nothing.
// Calls must not overlap: a host whose speaker is set from two threads
// serialises them.
class SoundLog {
 public:
  // Throws RunError (status 1) when the file cannot be opened.
  explicit SoundLog(const std::string& path);
  SoundLog(const SoundLog&) = delete;
  SoundLog& operator=(const SoundLog&) = delete;

  bool active() const { return file_.is_open(); }
  // Never throws, so that the tick thread may call it; a failed write shows
  // at the next flush.
  void change(std::int64_t ms, int hz);
  // Writes out the lines so far (once a pass). Throws RunError (status 1)
  // when the log could not be written.
  void flush();
  // Flushes and closes; throws as flush does. Closing is the end of the log.
  void close();

 private:
  StreamFile file_;
  int hz_ = 0;
};

}  // namespace vesko
