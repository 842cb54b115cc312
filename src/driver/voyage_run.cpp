/*
 * Carries a run's settings between the command line and its voyage file. A replay fills cl from
 * the header, and the hash read there is then compared with the scenery file's. A recording writes
 * cl into a new header, so scenery, start, course and countdown must be settled before
 * begin_recording. The steps that can fail return false and put one line in error.
 */
#include <utility>

#include "driver/voyage_run.h"
#include "util/version.h"

namespace vesko {

bool read_replay(const std::string& path, CommandLine& cl, std::vector<KeyToken>& keys,
                 std::uint64_t& scenery_hash, std::string& error, std::vector<VoyageSentence>* sentences) {
  Voyage voyage;
  if (!read_voyage(path, voyage, error)) return false;
  const VoyageHeader& h = voyage.header;
  // cl, keys and scenery_hash are written only after this check, so a refused voyage leaves them
  // as they were.
  if (h.version != VESKO_VERSION) {
    error = path + ": recorded by vesko " + h.version + "; this vesko " + std::string(VESKO_VERSION) +
            " may sail it differently";
    return false;
  }
  cl.scenery = h.scenery;
  // Marked as given, so that take_stored_start does not replace it with the scenery's own start.
  cl.start_given = true;
  cl.start_x = h.start_x;
  cl.start_y = h.start_y;
  cl.seed = h.seed;
  cl.seed_given = true;
  cl.no_title = !h.title;
  cl.grounding = h.grounding;
  cl.course = h.course;
  cl.course_hash = h.course_hash;
  cl.countdown = h.countdown;
  cl.countdown_given = !h.course.empty();
  scenery_hash = h.scenery_hash;
  keys = std::move(voyage.keys);
  if (sentences) *sentences = std::move(voyage.sentences);
  return true;
}

bool voyage_scenery_hash(const CommandLine& cl, const std::string& scenery_path, std::uint64_t replay_hash,
                         std::uint64_t& scenery_hash, std::string& error) {
  scenery_hash = 0;
  if (!cl.replay.empty() || !cl.record.empty()) {
    if (!hash_file(scenery_path, scenery_hash, error)) return false;
    // replay_hash counts only for a replay; a plain recording has nothing to compare with and just
    // needs the hash for its header.
    if (!cl.replay.empty() && scenery_hash != replay_hash) {
      error = cl.replay + ": sailed in another scenery " + cl.scenery + " (its bytes differ from " + scenery_path +
              ")";
      return false;
    }
  }
  // The name is a line of the voyage's header: one with a line break in it
  // would make a file no replay can read.
  if (!cl.record.empty() && cl.scenery.find_first_of("\r\n") != std::string::npos) {
    error = cl.record + ": a voyage cannot name a scenery whose name holds a line break";
    return false;
  }
  if (!cl.record.empty() && cl.course.find_first_of("\r\n") != std::string::npos) {
    error = cl.record + ": a voyage cannot name a course whose name holds a line break";
    return false;
  }
  return true;
}

std::unique_ptr<RecordingHost> begin_recording(CommandLine& cl, Host& host, VoyageRecorder& recorder,
                                               std::uint64_t scenery_hash) {
  // A recorded voyage needs its seed, also the one that comes from the
  // clock; the generator takes it the same way either way.
  if (!cl.seed_given) cl.seed = static_cast<unsigned>(host.calendar_seconds() & 0xffff);
  cl.seed_given = true;
  recorder.begin({std::string(VESKO_VERSION), cl.scenery, scenery_hash, cl.start_x, cl.start_y, cl.seed,
                  !cl.no_title, cl.grounding, cl.course, cl.course_hash, cl.course.empty() ? 0 : cl.countdown});
  // The returned host keeps references to host and recorder, so both must outlive it.
  return std::make_unique<RecordingHost>(host, recorder);
}

bool take_stored_start(CommandLine& cl, const GeoReference& geo, std::string& error) {
  // A start already given wins, even where the scenery stores one.
  if (cl.start_given) return true;
  if (!geo.has_start) {
    error = "scenery '" + cl.scenery + "' stores no start; give one: vesko " + cl.scenery + " <start_x> <start_y>";
    return false;
  }
  cl.start_given = true;
  cl.start_x = geo.start_x;
  cl.start_y = geo.start_y;
  return true;
}

}  // namespace vesko
