#pragma once
// A run's voyage files, wired the same way by every program that sails
// (vesko and the web page).

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "chart/voyage.h"
#include "driver/cli.h"
#include "hosts/decorators.h"
#include "scenery/georef.h"

namespace vesko {

// A voyage to replay, read whole and checked before anything starts: it
// gives the run's scenery, start, seed, title and grounding, its keys, and
// the hash its scenery must have. False with a one-line reason when the file
// cannot be read, is damaged, or another version recorded it.
bool read_replay(const std::string& path, CommandLine& cl, std::vector<KeyToken>& keys,
                 std::uint64_t& scenery_hash, std::string& error, std::vector<VoyageSentence>* sentences = nullptr);

// The hash of the run's scenery file when the run replays or records (0
// otherwise). False with a one-line reason when the file cannot be read,
// when its bytes are not those the replay was sailed in, or when a recording
// could not write its name as a header line.
bool voyage_scenery_hash(const CommandLine& cl, const std::string& scenery_path, std::uint64_t replay_hash,
                         std::uint64_t& scenery_hash, std::string& error);

// Begins the recording once the host is there: a run without a seed takes
// it from the host's clock now (cl then holds it and says it was given, so
// that the run takes this one), and the header is written. The program sees
// the host returned.
std::unique_ptr<RecordingHost> begin_recording(CommandLine& cl, Host& host, VoyageRecorder& recorder,
                                               std::uint64_t scenery_hash);

// A run given no start sails from the scenery's own, stored with it; false
// with a one-line reason when the scenery stores none.
bool take_stored_start(CommandLine& cl, const GeoReference& geo, std::string& error);

}  // namespace vesko
