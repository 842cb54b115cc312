#pragma once
// Voyage files: everything a run depends on from outside — the program's
// version, the scenery (by name and by a hash of its bytes), the start, the
// seed, whether the title ran, and every key the program read with the
// passes between them — as a short header and a key script, so that a
// replay sails the same voyage pass for pass and a person can read and edit
// it:
//
//   vesko-voyage 1
//   version 1.0.0
//   scenery ISLAND
//   scenery-hash 5d0f6c3e2a4b1987
//   start 158 214
//   seed 1
//   title no
//   keys
//   s
//   {wait 3}))
//   {wait 60}{esc}
//   end

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "hosts/decorators.h"
#include "pc/key_script.h"
#include "util/files.h"

namespace vesko {

inline constexpr int voyage_format = 1;
// The largest voyage file read (some 400 000 keys); a larger one is refused.
inline constexpr std::size_t max_voyage_bytes = std::size_t{4} << 20;
// The longest countdown to a race's start, s.
inline constexpr int max_countdown = 24 * 3600;

struct VoyageHeader {
  std::string version;
  std::string scenery;          // the name as given, found by the scenery lookup
  std::uint64_t scenery_hash = 0;
  double start_x = 0, start_y = 0;
  unsigned seed = 0;
  bool title = true;
  // --grounding: a line of its own only when on, so that a voyage without
  // it reads and writes as before.
  bool grounding = false;
  // --course: the course file's name as given, the hash of its bytes and
  // the countdown (s); lines of their own only in a race.
  std::string course;
  std::uint64_t course_hash = 0;
  int countdown = 0;
};

// A route sentence that steered the voyage's autopilot, or the route's loss
// (text "lost"), as the program took it: after `at` key tests and reads.
// In the file, a line {nmea TEXT} of its own among the keys, where it came;
// a voyage without an autopilot on a plotter's route has none and reads and
// writes as before.
struct VoyageSentence {
  long at = 0;
  std::string text;
};

struct Voyage {
  VoyageHeader header;
  std::vector<KeyToken> keys;
  std::vector<VoyageSentence> sentences;
};

// 64-bit FNV-1a of a text or a file's bytes: enough to tell one scenery from
// another, not a defence against forgery.
std::uint64_t fnv1a64(std::string_view bytes);
// False with a one-line reason (naming the file) when it cannot be read.
bool hash_file(const std::string& path, std::uint64_t& hash, std::string& error);

// The first lines of a voyage file, up to and with the line "keys".
std::string voyage_header_text(const VoyageHeader& header);

// Reads a whole voyage file. A file that is not a voyage, is of another
// format, is cut short or damaged gives false and a one-line reason; nothing
// of it is used then.
bool parse_voyage(std::string_view text, Voyage& out, std::string& error);
bool read_voyage(const std::string& path, Voyage& out, std::string& error);

// Writes a voyage file as the run goes. The file appears once it holds the
// header and the end line, and after every call it is a whole voyage of
// what was read so far, each change one write over the old tail: a process
// that is killed loses at most the pass it was in, and a write that fails
// (a full disk) leaves the voyage as it was before it. A key test that found no key counts only once
// the program asks for a key again: a run that ends inside a pass (the window
// closed, the script used up) leaves that pass out, and its replay ends at
// the same place. Write errors throw RunError (status 1).
class VoyageRecorder : public KeyListener {
 public:
  // Opens the file (RunError when it cannot be written); begin writes the
  // header once the seed is known.
  explicit VoyageRecorder(const std::string& path);
  void begin(const VoyageHeader& header);
  ~VoyageRecorder() override;
  VoyageRecorder(const VoyageRecorder&) = delete;
  VoyageRecorder& operator=(const VoyageRecorder&) = delete;

  // The program asks for a key (a test or a read): the empty test before, if
  // any, counts now.
  void asking() override;
  void found_none() override;
  void read(int code) override;
  // A route sentence taken (or "lost"), after the key tests and reads so
  // far; the key test before it counts now.
  void sentence(const std::string& text);
  // Closes the file; throws RunError when what was written did not reach it.
  void close();

 private:
  std::string tail() const;
  void change(const std::string& addition);

  std::string path_;
  TailFile file_;
  std::size_t kept_ = 0;  // bytes before the part that is rewritten each time
  long waits_ = 0;        // key tests without a key since the last key
  bool pending_ = false;  // an empty test that does not count yet
  bool line_has_keys_ = false;
};

}  // namespace vesko
