#pragma once
// Ground heights from elevation rasters: SRTM .hgt tiles, GeoTIFF,
// Copernicus DEM tiles, anything GDAL reads, in any coordinate system, as one
// mosaic. GDAL's library is loaded when a relief is first opened, so that
// vesko-scenery runs without it until --relief asks for it.

#include <memory>
#include <string>
#include <vector>

#include "scenery/georef.h"

namespace vesko::scenery_tool {

struct GeoBox {
  double west = 0, east = 0, south = 0, north = 0;  // degrees; east may pass 180
};

class Relief {
 public:
  Relief();
  ~Relief();
  Relief(const Relief&) = delete;
  Relief& operator=(const Relief&) = delete;

  // Reads of each file (band 1, metres) the part that covers box and a
  // margin of 1 km. Refused, false with one line naming the file: no GDAL, a
  // name that is not a regular file, a file GDAL cannot read as a raster or
  // reads only by fetching from elsewhere (virtual rasters, web services), a
  // raster without a place on the earth, and files of which none reaches the
  // box. notes gets a line for each file that does not reach it.
  bool open(const std::vector<std::string>& files, const GeoBox& box, std::vector<std::string>& notes,
            std::string& error);

  // The ground height in metres at each position; NaN where no file has a
  // value (outside, no data, or a value no ground has: below -12000 m or
  // above 9000 m). Where files overlap, the first given wins.
  std::vector<double> heights(const std::vector<LatLon>& at) const;

 private:
  struct Tile;
  bool add_file(const std::string& file, const GeoBox& box, bool& reaches, std::string& error);
  std::vector<std::unique_ptr<Tile>> tiles_;
};

}  // namespace vesko::scenery_tool
