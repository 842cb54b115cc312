#pragma once
// The text form of a scenery: what a person reads, writes and diffs, and what
// the binary file is compiled from. One record a line, '#' starts a comment:
//
//   scenery NAME                  the scenery's name (informational)
//   reference-latitude DEG        where the scenery lies on the earth: the
//   origin LON LAT                projection's latitude and scenery point (0, 0)
//   start X Y                     where a voyage starts when none is given, km
//   point N X Y H [NAME]          point N (numbered from 0 in order) at (X, Y)
//                                 scenery units of 10 m, height H metres (for a
//                                 beacon's point: its range in km)
//   line A B [C ...]              ordinary lines A-B, B-C, ... (a coast chain)
//   bare A B                      a bare line: only its top edge shows
//   object P [hidden] [p1=N]      a point object on point P; hidden keeps it
//                                 off the map; p1 is the unused first index
//                                 (kept so that any file reads back the same)
//   beacon SLOT P                 beacon slot 1 .. 9 is point P; slot 0 is never
//                                 used and holds a plain number (kept as it stands)
//
// A point is named by its number or by its name. Lines and objects come in
// the order of the records, so that binary -> text -> binary gives back the
// same bytes.

#include <array>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "scenery/georef.h"
#include "scenery/scenery.h"

namespace vesko {

// A scenery with what only the text form holds: names, the geographic
// reference, comments above the records, and where each record stood.
struct TextScenery {
  std::unique_ptr<Scenery> world = std::make_unique<Scenery>();
  std::string name;
  GeoReference geo;
  std::vector<std::string> header;       // comment lines written at the top
  std::vector<std::string> point_names;  // one per point, "" for none
  std::vector<int> point_source;         // text line of each point record (0: none)
  std::vector<int> line_source;          // text line of each scenery line's record
  std::array<int, beacon_slots> beacon_source{};
  // Comment lines written before the record of scenery line i (import notes).
  std::vector<std::pair<int, std::string>> line_comments;
};

// Reads the text form. On failure returns false with one line
// "file:line: problem" in error; the problem quotes the bad word only with
// show_text (a file the user named: a file named by another file, say a
// voyage, may be anything, and its content stays out of messages).
bool parse_scenery_text(std::string_view text, const std::string& file, TextScenery& out,
                        std::string& error, bool show_text = true);

// The text form of s. Consecutive ordinary lines that continue one another
// are written as one chain record of at most chain_width points.
std::string scenery_to_text(const TextScenery& s, int chain_width = 12);

// Reads a whole regular file into bytes; false with "file: reason" on
// failure. write_file replaces the file whole or leaves it as it was.
// read_scenery_file refuses a file larger than any scenery may be
// (max_scenery_bytes, either form: 50 times the largest bundled text form).
inline constexpr std::size_t max_scenery_bytes = std::size_t{4} << 20;
bool read_scenery_file(const std::string& path, std::string& bytes, std::string& error);
bool read_file(const std::string& path, std::string& bytes, std::string& error);
bool write_file(const std::string& path, std::string_view bytes, std::string& error);

// True when the bytes look like the text form rather than a binary scenery
// (no control bytes but tab and line ends).
bool looks_like_text(std::string_view bytes);

// Loads a scenery given either form; for the text form the sources are kept.
bool load_any(const std::string& path, TextScenery& out, std::string& error);

// A scenery in either form, as a program that sails reads it: the binary
// file, or its text form compiled in memory exactly as vesko-scenery compile
// would write it and then read as the binary is, so that both pass the same
// checks. The geographic reference comes from the text form's header, or
// from the sidecar beside a binary scenery. False with a one-line reason,
// which quotes the text only when the user named the scenery (not a
// voyage).
bool load_scenery(const std::string& path, Scenery& world, GeoReference& geo, std::string& error,
                  bool named_by_user = true);

}  // namespace vesko
