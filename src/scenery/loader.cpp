#include <memory>

#include "util/files.h"
#include "scenery/scenery.h"

namespace vesko {
namespace {

class Reader {
 public:
  Reader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  bool has(std::size_t fields) const { return size_ - pos_ >= 2 * fields; }
  int next() {
    auto v = static_cast<std::int16_t>(data_[pos_] | (data_[pos_ + 1] << 8));
    pos_ += 2;
    return v;
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t pos_ = 0;
};

bool point_ok(int index, int npunt) { return index >= 0 && index < npunt; }

}  // namespace

bool parse_scenery(const std::uint8_t* data, std::size_t size, Scenery& world, std::string& error) {
  Reader in(data, size);
  if (!in.has(12)) {
    error = "file is too short for a scenery (" + std::to_string(size) + " bytes)";
    return false;
  }
  int nlyn = in.next();
  int npunt = in.next();
  if (nlyn < 0 || nlyn > max_lines) {
    error = "line count " + std::to_string(nlyn) + " is outside 0 .. " + std::to_string(max_lines);
    return false;
  }
  if (npunt < 1 || npunt > max_points) {
    error = npunt == 0 ? "the scenery has no point"
                       : "point count " + std::to_string(npunt) + " is outside 1 .. " +
                             std::to_string(max_points);
    return false;
  }
  std::size_t expected = 24 + 6 * static_cast<std::size_t>(npunt) + 4 * static_cast<std::size_t>(nlyn);
  if (size < expected) {
    error = "file is shorter than its counts announce (" + std::to_string(size) + " of " +
            std::to_string(expected) + " bytes)";
    return false;
  }
  auto w = std::make_unique<Scenery>();
  w->filename = world.filename;
  w->path = world.path;
  w->nlyn = nlyn;
  w->npunt = npunt;
  for (int& b : w->bak) b = in.next();
  for (int i = 0; i < npunt; ++i) w->x[i] = in.next();
  for (int i = 0; i < npunt; ++i) w->y[i] = in.next();
  for (int i = 0; i < npunt; ++i) w->h[i] = in.next();
  for (int i = 0; i < nlyn; ++i) w->p1[i] = in.next();
  for (int i = 0; i < nlyn; ++i) w->p2[i] = in.next();

  for (int n = 1; n < beacon_slots; ++n) {
    // Slot 0 is never read; an empty slot conventionally holds 0, a valid
    // point, so only indices outside the table are refused.
    if (!point_ok(w->bak[n], npunt)) {
      error = "beacon slot " + std::to_string(n) + " names point " + std::to_string(w->bak[n]) +
              ", outside 0 .. " + std::to_string(npunt - 1);
      return false;
    }
  }
  for (int i = 0; i < nlyn; ++i) {
    int a = w->p1[i], b = w->p2[i];
    bool ok;
    if (a < 0)
      ok = point_ok(b < 0 ? -b : b, npunt);  // point object: only p2 names a point
    else
      ok = point_ok(a, npunt) && point_ok(b < 0 ? -b : b, npunt);
    if (!ok) {
      error = "line " + std::to_string(i) + " (" + std::to_string(a) + ", " + std::to_string(b) +
              ") names a point outside 0 .. " + std::to_string(npunt - 1);
      return false;
    }
  }
  world = std::move(*w);
  return true;
}

bool laden(const std::string& path, Scenery& world, std::string& error) {
  // A valid file is at most 24 + 6 * 2700 + 4 * 2700 bytes; read no more
  // than that, whatever the file holds after it.
  constexpr std::size_t largest = 24 + 10 * max_points;
  std::string bytes;
  if (!read_whole_file(path, bytes, error, largest)) return false;
  std::string problem;
  world.path = path;
  if (!parse_scenery(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), world, problem)) {
    error = path + ": " + problem;
    return false;
  }
  return true;
}

std::vector<std::uint8_t> serialise_scenery(const Scenery& world) {
  std::vector<std::uint8_t> out;
  auto put = [&out](int v) {
    auto u = static_cast<std::uint16_t>(static_cast<std::int16_t>(v));
    out.push_back(static_cast<std::uint8_t>(u & 0xff));
    out.push_back(static_cast<std::uint8_t>(u >> 8));
  };
  put(world.nlyn);
  put(world.npunt);
  for (int b : world.bak) put(b);
  for (int i = 0; i < world.npunt; ++i) put(world.x[i]);
  for (int i = 0; i < world.npunt; ++i) put(world.y[i]);
  for (int i = 0; i < world.npunt; ++i) put(world.h[i]);
  for (int i = 0; i < world.nlyn; ++i) put(world.p1[i]);
  for (int i = 0; i < world.nlyn; ++i) put(world.p2[i]);
  return out;
}

}  // namespace vesko
