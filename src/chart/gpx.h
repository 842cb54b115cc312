#pragma once
// A voyage as a GPX 1.1 file: the track of a --trace file, one point a pass
// at its time, and the scenery's beacons as waypoints.

#include <cstdint>
#include <string>
#include <string_view>

#include "scenery/georef.h"
#include "scenery/scenery_text.h"

namespace vesko {

// The GPX text of the passes in trace (file names it in errors) on scenery s
// placed on the earth by g (present), the run having started at start_utc.
// A beacon's waypoint is named after its point (a "-beacon" suffix and
// underscores dropped), or "beacon N" when the point has no name. Names are
// valid UTF-8 whatever the scenery held (a byte that is not becomes
// U+FFFD); longitudes go round into -180 .. 180, and a pass or beacon beyond
// a pole of the projection is left out. On a trace without passes (on the
// earth) or with a damaged pass line returns false with one line
// "file:line: problem" in error.
bool voyage_gpx(const TextScenery& s, const GeoReference& g, std::string_view trace, const std::string& file,
                std::int64_t start_utc, std::string& gpx, std::string& error);

}  // namespace vesko
