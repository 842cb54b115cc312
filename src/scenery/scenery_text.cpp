/*
 * Turns scenery text into the point, line and beacon tables of a Scenery and back into text, and
 * loads a scenery file in whichever form it is. The parser stores points as they are read, but
 * holds lines, objects and beacons as unresolved words; a final pass turns these into signed
 * indices once the point count and the names are settled. Parsed results are built in a fresh
 * object and moved to the caller only on success. The loaders look at the first bytes to choose
 * text or binary, and load_scenery sends parsed text through the binary serialiser and reader as
 * well.
 */
#include "scenery/scenery_text.h"

#include <charconv>
#include <cstring>
#include <map>
#include <sstream>

#include "scenery/text_reader.h"
#include "util/files.h"
#include "util/number_text.h"

namespace vesko {
namespace {

// Names may not begin like a number, so resolve can try a word as a number first without hiding a
// named point: "7b" is refused here, "b7" is accepted.
bool is_name(std::string_view s) {
  return !s.empty() && !(s[0] >= '0' && s[0] <= '9') && s[0] != '-' && s[0] != '+' &&
         s[0] != '.';
}

// A reference to a point that is resolved once every point is known, so that
// records may name points defined further down.
struct PointRef {
  std::string token;
  int source;
};

enum class Kind { ordinary, bare, object };

// One scenery line waiting for finish. Its position in lines_ becomes its index in p1 and p2, so
// the order of the records is the order in the binary file.
struct PendingLine {
  Kind kind;
  PointRef a, b;  // for an object only b is used
  int object_p1 = -1;
  bool hidden = false;
};

class TextParser {
 public:
  // The parser keeps references to file and out, so both must outlive it.
  TextParser(const std::string& file, TextScenery& out, bool show_text)
      : file_(file), out_(out), show_(show_text) {}

  // finish runs only if reading the lines succeeded, because it needs the final point count and
  // all the names. The first failure ends the parse.
  bool run(std::string_view text) {
    return each_line(text, [this](std::string_view line, int n) { return record(split_fields(line), n); }) &&
           finish();
  }

  std::string error;

 private:
  // Returns false in all cases, so that a caller can store the message and stop in one statement.
  bool fail(int line, const std::string& message) {
    error = at_line(file_, line, message);
    return false;
  }
  // A word of the text as a message names it: quoted, or (for a file the
  // user did not name) not at all.
  std::string q(std::string_view word) const { return show_ ? " '" + std::string(word) + "'" : std::string(); }
  // As q but without quotes, for messages where the word reads as a point's number or name.
  std::string plain(std::string_view word) const { return show_ ? " " + std::string(word) : std::string(); }

  bool record(const std::vector<std::string_view>& f, int line) {
    // A line that yields no fields is accepted and adds nothing.
    if (f.empty()) return true;
    std::string_view key = f[0];
    if (key == "point") return point(f, line);
    if (key == "line") return chain(f, line);
    if (key == "bare") return bare(f, line);
    if (key == "object") return object(f, line);
    if (key == "beacon") return beacon(f, line);
    if (key == "scenery") {
      if (f.size() != 2) return fail(line, "scenery takes one name");
      if (seen_name_) return fail(line, "second scenery record");
      seen_name_ = true;
      out_.name = std::string(f[1]);
      return true;
    }
    if (key == "reference-latitude") {
      double v;
      if (f.size() != 2 || !read_number(f[1], v) || v <= -90 || v >= 90)
        return fail(line, "reference-latitude takes one latitude in degrees, -90 .. 90");
      // Both this record and origin set geo.present, so that flag cannot tell which of them has
      // been read; each has its own seen flag to catch a repeat. The start record can use
      // has_start itself, as nothing else sets it.
      if (seen_ref_) return fail(line, "second reference-latitude record");
      seen_ref_ = true;
      out_.geo.lat_ref = v;
      out_.geo.present = true;
      return true;
    }
    if (key == "origin") {
      double lon, lat;
      if (f.size() != 3 || !read_number(f[1], lon) || !read_number(f[2], lat) || lat < -90 ||
          lat > 90 || lon < -360 || lon > 360)
        return fail(line, "origin takes a longitude and a latitude in degrees");
      if (seen_origin_) return fail(line, "second origin record");
      seen_origin_ = true;
      out_.geo.lon0 = lon;
      out_.geo.lat0 = lat;
      out_.geo.present = true;
      return true;
    }
    if (key == "start") {
      std::string problem;
      if (f.size() != 3) return fail(line, "start takes x and y in km");
      if (!read_start(f[1], f[2], out_.geo.start_x, out_.geo.start_y, problem)) return fail(line, problem);
      if (out_.geo.has_start) return fail(line, "second start record");
      out_.geo.has_start = true;
      return true;
    }
    return fail(line, "unknown record" + q(key));
  }

  bool point(const std::vector<std::string_view>& f, int line) {
    if (f.size() != 5 && f.size() != 6) return fail(line, "point takes N X Y H, and a name if it has one");
    long n, x, y, h;
    if (!read_whole(f[1], n)) return fail(line, "point number" + q(f[1]) + " is not a whole number");
    Scenery& w = *out_.world;
    // The number is redundant but must equal the count so far: after points 0, 1 and 2 only "point
    // 3" is accepted. This makes a point's number its array index and also rules out duplicates
    // and gaps.
    if (n != w.npunt)
      return fail(line, "point " + std::to_string(n) + " out of order: the next point is " + std::to_string(w.npunt));
    if (w.npunt >= max_points) return fail(line, "more than " + std::to_string(max_points) + " points");
    // what and dest run in parallel with fields 2, 3 and 4, so one loop reads and checks all three
    // values. The limits are those of the signed 16-bit fields in the binary file.
    const char* what[] = {"x", "y", "height"};
    long* dest[] = {&x, &y, &h};
    for (int i = 0; i < 3; ++i) {
      if (!read_whole(f[2 + i], *dest[i]))
        return fail(line, std::string("point ") + what[i] + q(f[2 + i]) + " is not a whole number");
      if (*dest[i] < -32768 || *dest[i] > 32767)
        return fail(line, std::string("point ") + what[i] + " " + std::to_string(*dest[i]) +
                              " is outside -32768 .. 32767");
    }
    std::string name;
    if (f.size() == 6) {
      if (!is_name(f[5])) return fail(line, "point name" + q(f[5]) + " must not start with a digit or sign");
      name = std::string(f[5]);
      // emplace leaves an existing entry alone, so on a repeated name the iterator still gives the
      // point that took it first, which the message reports.
      auto [it, fresh] = names_.emplace(name, static_cast<int>(n));
      if (!fresh)
        return fail(line, "point name" + plain(name) + " is already point " + std::to_string(it->second));
    }
    w.x[w.npunt] = static_cast<int>(x);
    w.y[w.npunt] = static_cast<int>(y);
    w.h[w.npunt] = static_cast<int>(h);
    ++w.npunt;
    // An unnamed point adds an empty string, which keeps point_names in step with the point
    // indices.
    out_.point_names.push_back(name);
    out_.point_source.push_back(line);
    return true;
  }

  // lines_ and line_source grow together, so one index serves both in finish. The limit checked
  // here also keeps the writes to p1 and p2 in finish within max_lines.
  bool add_line(PendingLine l, int line) {
    if (static_cast<int>(lines_.size()) >= max_lines)
      return fail(line, "more than " + std::to_string(max_lines) + " lines");
    lines_.push_back(std::move(l));
    out_.line_source.push_back(line);
    return true;
  }

  bool chain(const std::vector<std::string_view>& f, int line) {
    if (f.size() < 3) return fail(line, "line takes at least two points");
    for (std::size_t i = 1; i + 1 < f.size(); ++i)
      if (!add_line({Kind::ordinary, {std::string(f[i]), line}, {std::string(f[i + 1]), line}}, line))
        return false;
    return true;
  }

  bool bare(const std::vector<std::string_view>& f, int line) {
    if (f.size() != 3) return fail(line, "bare takes two points");
    return add_line({Kind::bare, {std::string(f[1]), line}, {std::string(f[2]), line}}, line);
  }

  bool object(const std::vector<std::string_view>& f, int line) {
    if (f.size() < 2 || f.size() > 4) return fail(line, "object takes a point, then optionally hidden and p1=N");
    PendingLine l{Kind::object, {}, {std::string(f[1]), line}};
    for (std::size_t i = 2; i < f.size(); ++i) {
      if (f[i] == "hidden") {
        l.hidden = true;
      } else if (f[i].substr(0, 3) == "p1=") {
        // The index must be negative because a negative p1 is what marks an object, both in
        // scenery_to_text and on the map; 0 or more would turn the entry into a line. Without this
        // word p1 stays -1.
        long v;
        if (!read_whole(f[i].substr(3), v) || v >= 0 || v < -32768)
          return fail(line, "object p1 must be a whole number -32768 .. -1");
        l.object_p1 = static_cast<int>(v);
      } else {
        return fail(line, "object: unknown word" + q(f[i]));
      }
    }
    return add_line(std::move(l), line);
  }

  bool beacon(const std::vector<std::string_view>& f, int line) {
    long slot;
    if (f.size() != 3 || !read_whole(f[1], slot)) return fail(line, "beacon takes a slot and a point");
    if (slot < 0 || slot >= beacon_slots)
      return fail(line, "beacon slot " + std::to_string(slot) + " is outside 1 .. 9");
    // A nonzero source line marks the slot as taken. finish uses the same test to skip slots that
    // have no record.
    if (out_.beacon_source[slot] != 0)
      return fail(line, "beacon slot " + std::to_string(slot) + " is already set on line " +
                            std::to_string(out_.beacon_source[slot]));
    out_.beacon_source[slot] = line;
    if (slot == 0) {
      // The program never reads slot 0, so the loader takes any number in it;
      // it is kept as a plain number, not a point, so that any file reads back
      // the same.
      long v;
      if (!read_whole(f[2], v) || v < -32768 || v > 32767)
        return fail(line, "beacon slot 0 holds a whole number -32768 .. 32767");
      out_.world->bak[0] = static_cast<int>(v);
      return true;
    }
    // The point is kept as a word, since its record may come later in the text.
    beacons_[slot] = {std::string(f[2]), line};
    return true;
  }

  // Turns a point's number or name into its index. Errors are reported at the line where the
  // reference was written, as this runs after the whole text has been read. With 5 points, "4"
  // resolves and "5" fails with the range 0 .. 4.
  bool resolve(const PointRef& r, int& index) {
    long v;
    if (read_whole(r.token, v)) {
      if (v < 0 || v >= out_.world->npunt)
        return fail(r.source, "point" + plain(r.token) + " does not exist (the points are 0 .. " +
                                  std::to_string(out_.world->npunt - 1) + ")");
      index = static_cast<int>(v);
      return true;
    }
    auto it = names_.find(r.token);
    if (it == names_.end()) return fail(r.source, show_ ? "no point is named " + r.token : "no point has that name");
    index = it->second;
    return true;
  }

  bool finish() {
    Scenery& w = *out_.world;
    // Checked before any reference is resolved, so the range that resolve prints never ends at -1.
    if (w.npunt == 0) {
      error = file_ + ": the scenery has no point";
      return false;
    }
    for (std::size_t i = 0; i < lines_.size(); ++i) {
      const PendingLine& l = lines_[i];
      int a = 0, b = 0;
      int source = out_.line_source[i];
      // An object has no first point; its empty a would fail to resolve.
      if (l.kind != Kind::object && !resolve(l.a, a)) return false;
      if (!resolve(l.b, b)) return false;
      switch (l.kind) {
        case Kind::ordinary:
          w.p1[i] = a;
          w.p2[i] = b;
          break;
        case Kind::bare:
          // The sign of p2 marks the kind, so a bare line cannot end on point 0.
          if (b == 0) return fail(source, "a bare line cannot end on point 0: write its ends the other way round");
          w.p1[i] = a;
          w.p2[i] = -b;
          break;
        case Kind::object:
          // Hiding is the minus sign on p2, and -0 equals 0, so on point 0 the mark would be lost.
          if (l.hidden && b == 0) return fail(source, "a hidden object cannot stand on point 0");
          w.p1[i] = l.object_p1;
          w.p2[i] = l.hidden ? -b : b;
          break;
      }
    }
    w.nlyn = static_cast<int>(lines_.size());
    // Slot 0 already holds its plain number from beacon and must not be resolved as a point.
    for (int s = 1; s < beacon_slots; ++s) {
      if (out_.beacon_source[s] == 0) continue;
      if (!resolve(beacons_[s], w.bak[s])) return false;
    }
    return true;
  }

  // Used only to begin error messages.
  const std::string& file_;
  TextScenery& out_;
  std::map<std::string, int> names_;
  std::vector<PendingLine> lines_;
  std::array<PointRef, beacon_slots> beacons_{};
  bool show_;
  bool seen_name_ = false, seen_ref_ = false, seen_origin_ = false;
};

// Falls back to the number for an unnamed point and for a scenery loaded from binary, whose
// point_names is empty.
std::string point_ref(const TextScenery& s, int index) {
  if (index >= 0 && index < static_cast<int>(s.point_names.size()) && !s.point_names[index].empty())
    return s.point_names[index];
  return std::to_string(index);
}

// The shortest text that reads back as v: 52.45 stays "52.45", and a value
// just inside a limit is not rounded onto it.
std::string format_degrees(double v) {
  char buf[40];
  auto [end, ec] = shortest_to_chars(buf, buf + sizeof buf, v);
  // If the conversion fails the result is an empty string.
  return std::string(buf, ec == std::errc() ? end : buf);
}

}  // namespace

bool parse_scenery_text(std::string_view text, const std::string& file, TextScenery& out,
                        std::string& error, bool show_text) {
  // Parsing into a separate object leaves out as it was when the text is refused.
  TextScenery fresh;
  TextParser parser(file, fresh, show_text);
  if (!parser.run(text)) {
    error = parser.error;
    return false;
  }
  fresh.world->filename = file;
  fresh.world->path = file;
  out = std::move(fresh);
  return true;
}

// Writes the records in table order, so that parsing the text again gives the lines the same
// indices. The parser does not fill header or line_comments, so these appear only if a caller has
// set them.
std::string scenery_to_text(const TextScenery& s, int chain_width) {
  const Scenery& w = *s.world;
  std::ostringstream o;
  for (const std::string& h : s.header) o << (h.empty() ? "#" : "# " + h) << '\n';
  if (!s.header.empty()) o << '\n';
  if (!s.name.empty()) o << "scenery " << s.name << '\n';
  if (s.geo.present) {
    o << "reference-latitude " << format_degrees(s.geo.lat_ref) << '\n';
    o << "origin " << format_degrees(s.geo.lon0) << ' ' << format_degrees(s.geo.lat0) << '\n';
  }
  if (s.geo.has_start) o << "start " << format_start(s.geo.start_x, s.geo.start_y) << '\n';
  if (!s.name.empty() || s.geo.present || s.geo.has_start) o << '\n';
  o << "# " << w.npunt << " points: number, x, y (10 m), height (m; a beacon's range in km)\n";
  for (int i = 0; i < w.npunt; ++i) {
    o << "point " << i << ' ' << w.x[i] << ' ' << w.y[i] << ' ' << w.h[i];
    if (i < static_cast<int>(s.point_names.size()) && !s.point_names[i].empty()) o << ' ' << s.point_names[i];
    o << '\n';
  }
  o << "\n# " << w.nlyn << " lines\n";
  std::size_t next_comment = 0;
  for (int i = 0; i < w.nlyn;) {
    // next_comment only moves forward, so line_comments must be in ascending order of line index.
    while (next_comment < s.line_comments.size() && s.line_comments[next_comment].first <= i)
      o << "# " << s.line_comments[next_comment++].second << '\n';
    int a = w.p1[i], b = w.p2[i];
    // p1 has to be tested before p2: a hidden object has both negative, and testing p2 first would
    // write -1, -7 as a bare line.
    if (a < 0) {
      o << "object " << point_ref(s, b < 0 ? -b : b);
      if (b < 0) o << " hidden";
      if (a != -1) o << " p1=" << a;
      o << '\n';
      ++i;
    } else if (b < 0) {
      o << "bare " << a << ' ' << -b << '\n';
      ++i;
    } else {
      o << "line " << a << ' ' << b;
      int count = 2;
      ++i;
      while (i < w.nlyn && count < chain_width && w.p1[i] == b && w.p2[i] >= 0 &&
             !(next_comment < s.line_comments.size() && s.line_comments[next_comment].first <= i)) {
        b = w.p2[i];
        o << ' ' << b;
        ++count;
        ++i;
      }
      o << '\n';
    }
  }
  bool any = false;
  for (int n = 0; n < beacon_slots; ++n) {
    // An empty slot holds 0, which is also what an unwritten slot compiles to.
    if (w.bak[n] == 0) continue;
    // The heading is written once, before the first slot that holds something.
    if (!any) o << "\n# beacons: slot, point\n";
    any = true;
    o << "beacon " << n << ' ' << (n == 0 ? std::to_string(w.bak[0]) : point_ref(s, w.bak[n])) << '\n';
  }
  return o.str();
}

bool read_file(const std::string& path, std::string& bytes, std::string& error) {
  return read_whole_file(path, bytes, error);
}

bool write_file(const std::string& path, std::string_view bytes, std::string& error) {
  return write_whole_file(path, bytes, error);
}

bool read_scenery_file(const std::string& path, std::string& bytes, std::string& error) {
  return read_small_file(path, bytes, error, max_scenery_bytes, "a scenery");
}

bool looks_like_text(std::string_view bytes) {
  // Only the first 4096 bytes are examined. Empty input counts as text and is then refused by the
  // parser for having no point.
  std::size_t n = bytes.size() < 4096 ? bytes.size() : 4096;
  for (std::size_t i = 0; i < n; ++i) {
    // Without the cast, bytes from 0x80 up would be negative where char is signed and would count
    // as control bytes, so text with UTF-8 letters would be taken for binary.
    unsigned char c = static_cast<unsigned char>(bytes[i]);
    if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') return false;
  }
  return true;
}

bool load_any(const std::string& path, TextScenery& out, std::string& error) {
  std::string bytes;
  if (!read_scenery_file(path, bytes, error)) return false;
  if (looks_like_text(bytes)) return parse_scenery_text(bytes, path, out, error);
  // The binary form has no names, geographic reference or source lines, so those fields keep their
  // defaults.
  TextScenery fresh;
  std::string problem;
  if (!parse_scenery(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), *fresh.world, problem)) {
    error = path + ": " + problem;
    return false;
  }
  fresh.world->filename = path;
  fresh.world->path = path;
  out = std::move(fresh);
  return true;
}

bool load_scenery(const std::string& path, Scenery& world, GeoReference& geo, std::string& error,
                  bool named_by_user) {
  std::string bytes;
  if (!read_scenery_file(path, bytes, error)) return false;
  if (looks_like_text(bytes)) {
    TextScenery text;
    std::string text_error;
    if (parse_scenery_text(bytes, path, text, text_error, named_by_user)) {
      // The reference is taken from the parsed text because the compiled bytes have no field for
      // it.
      geo = text.geo;
      const std::vector<std::uint8_t> compiled = serialise_scenery(*text.world);
      std::string problem;
      if (!parse_scenery(compiled.data(), compiled.size(), world, problem)) {
        error = path + ": " + problem;
        return false;
      }
      world.path = path;
      return true;
    }
    // A binary file whose first bytes happen to be printable is still read
    // as one; a text that is neither says what is wrong with the text.
    if (!laden(path, world, error)) {
      error = text_error;
      return false;
    }
    return read_georef(path, geo, error);
  }
  // The sidecar is read only after the scenery itself has loaded, so a bad scenery is reported
  // first.
  return laden(path, world, error) && read_georef(path, geo, error);
}


}  // namespace vesko
