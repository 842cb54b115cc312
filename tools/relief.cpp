// The only file that speaks to GDAL. Its library is opened here at run time
// (the package only recommends it), and its C interface is reached through
// pointers looked up there, typed by GDAL's own headers.

#include "relief.h"

#include <cpl_conv.h>
#include <cpl_error.h>
#include <dlfcn.h>
#include <gdal.h>
#include <ogr_srs_api.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <set>

namespace vesko::scenery_tool {
namespace {

#define VESKO_GDAL_FUNCTIONS(X)                                                                              \
  X(GDALAllRegister) X(GDALOpenEx) X(GDALClose) X(GDALGetRasterXSize) X(GDALGetRasterYSize)                  \
  X(GDALGetRasterCount) X(GDALGetGeoTransform) X(GDALInvGeoTransform) X(GDALGetSpatialRef)                   \
  X(GDALGetRasterBand) X(GDALGetRasterNoDataValue) X(GDALGetRasterScale) X(GDALGetRasterOffset)              \
  X(GDALRasterIO) X(GDALGetDriverCount) X(GDALGetDriver) X(GDALGetDriverShortName) X(GDALGetMetadataItem)    \
  X(OSRNewSpatialReference) X(OSRDestroySpatialReference) X(OSRClone) X(OSRSetWellKnownGeogCS)            \
  X(OSRSetAxisMappingStrategy) X(OSRIsGeographic)                                                             \
  X(OCTNewCoordinateTransformation) X(OCTDestroyCoordinateTransformation) X(OCTTransformEx)                  \
  X(CPLSetErrorHandler) X(CPLQuietErrorHandler) X(CPLGetLastErrorMsg) X(CPLErrorReset) X(CPLSetConfigOption)

// Drivers that read a raster by fetching it from elsewhere (web services,
// URLs in the file), from other files a file names (virtual rasters), or
// from memory a name points at: a relief is a file of heights, nothing more.
const std::set<std::string> refused_drivers{
    "VRT",  "DERIVED", "MEM",   "WMS",    "WMTS",   "WCS",  "HTTP",  "EEDAI", "EEDA",
    "DAAS", "OGCAPI",  "NGW",   "ESRIC",  "STACTA", "STACIT", "PLMOSAIC", "KMLSUPEROVERLAY",
    "PostGISRaster", "TileDB", "GNMFile", "GNMDatabase"};

struct Gdal {
#define VESKO_GDAL_POINTER(name) decltype(&::name) name = nullptr;
  VESKO_GDAL_FUNCTIONS(VESKO_GDAL_POINTER)
#undef VESKO_GDAL_POINTER
  void* library = nullptr;
  std::string failure;
  std::vector<std::string> allowed_names;
  std::vector<const char*> allowed;  // for GDALOpenEx, ending in a null

  // Loaded once and kept to the end: GDAL's own clean-up at exit would run
  // after its per-thread state is gone.
  Gdal() { load(); }
  Gdal(const Gdal&) = delete;
  Gdal& operator=(const Gdal&) = delete;

 private:
  void load() {
    library = dlopen(VESKO_GDAL_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    if (!library) {
      failure = "--relief needs GDAL's library " VESKO_GDAL_LIBRARY " (Debian: apt-get install " VESKO_GDAL_PACKAGE
                ")";
      return;
    }
#define VESKO_GDAL_LOOKUP(name)                                                        \
  name = reinterpret_cast<decltype(&::name)>(dlsym(library, #name));                    \
  if (!name) {                                                                          \
    failure = "GDAL's library " VESKO_GDAL_LIBRARY " lacks " #name;                    \
    return;                                                                             \
  }
    VESKO_GDAL_FUNCTIONS(VESKO_GDAL_LOOKUP)
#undef VESKO_GDAL_LOOKUP
    // Its messages come to us, not to standard error; and it writes nothing
    // beside the user's tiles.
    CPLSetErrorHandler(CPLQuietErrorHandler);
    CPLSetConfigOption("GDAL_PAM_ENABLED", "NO");
    GDALAllRegister();
    for (int i = 0; i < GDALGetDriverCount(); ++i) {
      GDALDriverH d = GDALGetDriver(i);
      const char* name = GDALGetDriverShortName(d);
      if (name && GDALGetMetadataItem(d, GDAL_DCAP_RASTER, nullptr) && !refused_drivers.contains(name))
        allowed_names.push_back(name);
    }
    for (const std::string& n : allowed_names) allowed.push_back(n.c_str());
    allowed.push_back(nullptr);
  }
};

Gdal* gdal(std::string& error) {
  static Gdal g;
  if (!g.failure.empty()) {
    error = g.failure;
    return nullptr;
  }
  return &g;
}

std::string last_gdal_error(const Gdal& g) {
  const char* m = g.CPLGetLastErrorMsg();
  return m && *m ? std::string(": ") + m : std::string();
}

double normalised_lon(double lon) { return lon - 360 * std::floor((lon + 180) / 360); }

// The most cells read of one file: 160 MB of heights. A larger window is read
// at every n-th cell.
constexpr double most_cells = 40e6;

}  // namespace

// One file's heights over the region, in its own grid.
struct Relief::Tile {
  Gdal* g = nullptr;
  OGRCoordinateTransformationH to_raster = nullptr;  // from WGS 84 longitude, latitude
  double shift = 0;                                  // degrees added to a longitude first
  double inverse[6] = {};                            // raster coordinates -> pixel, line
  int x0 = 0, y0 = 0, span_w = 0, span_h = 0;  // the window read, in the raster's pixels
  int width = 0, height = 0;                   // the cells it was read into
  std::vector<float> cells;
  bool has_nodata = false;
  double nodata = 0, scale = 1, offset = 0;

  ~Tile() {
    if (to_raster) g->OCTDestroyCoordinateTransformation(to_raster);
  }

  // The pixel and line of each position (longitude in x, latitude in y),
  // NaN where the transformation fails.
  void to_pixels(std::vector<double>& x, std::vector<double>& y) const {
    for (double& lon : x) lon = normalised_lon(lon) + shift;
    std::vector<double> z(x.size(), 0);
    std::vector<int> ok(x.size(), 0);
    g->OCTTransformEx(to_raster, static_cast<int>(x.size()), x.data(), y.data(), z.data(), ok.data());
    for (std::size_t i = 0; i < x.size(); ++i) {
      const double px = inverse[0] + x[i] * inverse[1] + y[i] * inverse[2];
      const double py = inverse[3] + x[i] * inverse[4] + y[i] * inverse[5];
      x[i] = ok[i] ? px : NAN;
      y[i] = ok[i] ? py : NAN;
    }
  }

  double at(double px, double py) const {
    if (!(px >= x0 && py >= y0)) return NAN;  // also NaN
    const double col = std::floor((px - x0) * width / span_w), row = std::floor((py - y0) * height / span_h);
    if (col >= width || row >= height) return NAN;
    const float v = cells[static_cast<std::size_t>(row) * width + static_cast<std::size_t>(col)];
    if (std::isnan(v) || (has_nodata && v == static_cast<float>(nodata))) return NAN;
    const double m = v * scale + offset;
    return m >= -12000 && m <= 9000 ? m : NAN;
  }

  // The window of the raster (raster_w by raster_h pixels) that holds the
  // box with a margin of about 1 km: a grid of positions over it, each
  // clamped to the raster. False when the box lies wholly outside.
  bool find_window(const GeoBox& box, int raster_w, int raster_h) {
    const double mid = (box.south + box.north) / 2 * 3.14159265358979323846 / 180;
    const double dlat = 0.01, dlon = 0.01 / std::max(std::cos(mid), 0.01);
    constexpr int n = 21;
    std::vector<double> x, y;
    for (int j = 0; j < n; ++j)
      for (int i = 0; i < n; ++i) {
        x.push_back(box.west - dlon + (box.east - box.west + 2 * dlon) * i / (n - 1));
        y.push_back(std::clamp(box.south - dlat + (box.north - box.south + 2 * dlat) * j / (n - 1), -90.0, 90.0));
      }
    to_pixels(x, y);
    double xmin = INFINITY, xmax = -INFINITY, ymin = INFINITY, ymax = -INFINITY;
    for (std::size_t k = 0; k < x.size(); ++k) {
      if (std::isnan(x[k]) || std::isnan(y[k])) continue;
      const double px = std::clamp(x[k], 0.0, static_cast<double>(raster_w));
      const double py = std::clamp(y[k], 0.0, static_cast<double>(raster_h));
      xmin = std::min(xmin, px), xmax = std::max(xmax, px), ymin = std::min(ymin, py), ymax = std::max(ymax, py);
    }
    if (!(xmax > xmin && ymax > ymin)) return false;
    x0 = std::max(0, static_cast<int>(std::floor(xmin)) - 2);
    y0 = std::max(0, static_cast<int>(std::floor(ymin)) - 2);
    const int x1 = std::min(raster_w, static_cast<int>(std::ceil(xmax)) + 2);
    const int y1 = std::min(raster_h, static_cast<int>(std::ceil(ymax)) + 2);
    if (x1 <= x0 || y1 <= y0) return false;
    span_w = x1 - x0, span_h = y1 - y0;
    const double whole = static_cast<double>(span_w) * span_h;
    const int every = whole > most_cells ? static_cast<int>(std::ceil(std::sqrt(whole / most_cells))) : 1;
    width = (span_w + every - 1) / every;
    height = (span_h + every - 1) / every;
    return true;
  }

  bool read(GDALRasterBandH band, std::string& error) {
    int got = 0;
    nodata = g->GDALGetRasterNoDataValue(band, &got);
    has_nodata = got != 0;
    scale = g->GDALGetRasterScale(band, &got);
    if (!got || scale == 0) scale = 1;
    offset = g->GDALGetRasterOffset(band, &got);
    if (!got) offset = 0;
    cells.assign(static_cast<std::size_t>(width) * height, NAN);
    g->CPLErrorReset();
    if (g->GDALRasterIO(band, GF_Read, x0, y0, span_w, span_h, cells.data(), width, height, GDT_Float32, 0, 0) !=
        CE_None) {
      error = "cannot read its heights" + last_gdal_error(*g);
      return false;
    }
    return true;
  }
};

namespace {

struct Closer {
  Gdal* g;
  void operator()(void* ds) const { g->GDALClose(ds); }
};
using Dataset = std::unique_ptr<void, Closer>;

// The raster's coordinate system, made to take x east and y north; WGS 84
// for a raster that has none but lies within the degrees of the earth.
OGRSpatialReferenceH system_of(const Gdal& g, GDALDatasetH ds, const double* t, int w, int h) {
  OGRSpatialReferenceH own = g.GDALGetSpatialRef(ds);
  OGRSpatialReferenceH srs = nullptr;
  if (own) {
    srs = g.OSRClone(own);
  } else {
    for (double x : {t[0], t[0] + w * t[1] + h * t[2]})
      if (std::fabs(x) > 360) return nullptr;
    for (double y : {t[3], t[3] + w * t[4] + h * t[5]})
      if (std::fabs(y) > 90) return nullptr;
    srs = g.OSRNewSpatialReference(nullptr);
    g.OSRSetWellKnownGeogCS(srs, "WGS84");
  }
  g.OSRSetAxisMappingStrategy(srs, OAMS_TRADITIONAL_GIS_ORDER);
  return srs;
}

// A name GDAL would take for something other than a file of the disk (its
// virtual file systems, URLs) or that is no regular file.
bool plain_file(const std::string& name, std::string& error) {
  struct stat st{};
  if (name.rfind("/vsi", 0) == 0 || name.find("://") != std::string::npos) {
    error = name + ": not a file name (a relief is read from a file on this machine)";
    return false;
  }
  if (::stat(name.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
    error = name + ": no such file";
    if (::stat(name.c_str(), &st) == 0) error = name + ": not a regular file";
    return false;
  }
  return true;
}

}  // namespace

Relief::Relief() = default;
Relief::~Relief() = default;

bool Relief::open(const std::vector<std::string>& files, const GeoBox& box, std::vector<std::string>& notes,
                  std::string& error) {
  if (!gdal(error)) return false;
  for (const std::string& file : files) {
    bool reaches = false;
    if (!plain_file(file, error) || !add_file(file, box, reaches, error)) return false;
    if (!reaches) notes.push_back(file + ": does not reach the region");
  }
  if (tiles_.empty()) {
    error = "none of the relief files reaches the region";
    return false;
  }
  return true;
}

bool Relief::add_file(const std::string& file, const GeoBox& box, bool& reaches, std::string& error) {
  Gdal* g = gdal(error);
  g->CPLErrorReset();
  Dataset ds(g->GDALOpenEx(file.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY | GDAL_OF_VERBOSE_ERROR,
                           g->allowed.data(), nullptr, nullptr),
             Closer{g});
  if (!ds) {
    error = file + ": not a raster GDAL reads" + last_gdal_error(*g);
    return false;
  }
  const int w = g->GDALGetRasterXSize(ds.get()), h = g->GDALGetRasterYSize(ds.get());
  if (g->GDALGetRasterCount(ds.get()) < 1 || w < 1 || h < 1) {
    error = file + ": the raster holds no heights";
    return false;
  }
  double t[6];
  OGRSpatialReferenceH srs = nullptr;
  if (g->GDALGetGeoTransform(ds.get(), t) != CE_None || !(srs = system_of(*g, ds.get(), t, w, h))) {
    error = file + ": the raster has no place on the earth (no geotransform or coordinate system)";
    return false;
  }
  OGRSpatialReferenceH wgs84 = g->OSRNewSpatialReference(nullptr);
  g->OSRSetWellKnownGeogCS(wgs84, "WGS84");
  g->OSRSetAxisMappingStrategy(wgs84, OAMS_TRADITIONAL_GIS_ORDER);
  std::string problem;
  // A raster in degrees may count them 0 .. 360.
  for (double shift : g->OSRIsGeographic(srs) ? std::vector<double>{0, 360} : std::vector<double>{0}) {
    auto tile = std::make_unique<Tile>();
    tile->g = g;
    tile->shift = shift;
    tile->to_raster = g->OCTNewCoordinateTransformation(wgs84, srs);
    if (!tile->to_raster || !g->GDALInvGeoTransform(t, tile->inverse)) {
      problem = file + ": its coordinates cannot be reached from latitude and longitude" + last_gdal_error(*g);
      break;
    }
    if (!tile->find_window(box, w, h)) continue;
    if (!tile->read(g->GDALGetRasterBand(ds.get(), 1), problem)) {
      problem = file + ": " + problem;
      break;
    }
    tiles_.push_back(std::move(tile));
    reaches = true;
  }
  g->OSRDestroySpatialReference(wgs84);
  g->OSRDestroySpatialReference(srs);
  if (problem.empty()) return true;
  error = problem;
  return false;
}

std::vector<double> Relief::heights(const std::vector<LatLon>& at) const {
  std::vector<double> h(at.size(), NAN);
  std::vector<std::size_t> open(at.size());
  for (std::size_t i = 0; i < at.size(); ++i) open[i] = i;
  for (const auto& tile : tiles_) {
    if (open.empty()) break;
    std::vector<double> x, y;
    for (std::size_t i : open) x.push_back(at[i].lon), y.push_back(at[i].lat);
    tile->to_pixels(x, y);
    std::vector<std::size_t> still;
    for (std::size_t k = 0; k < open.size(); ++k) {
      h[open[k]] = tile->at(x[k], y[k]);
      if (std::isnan(h[open[k]])) still.push_back(open[k]);
    }
    open = std::move(still);
  }
  return h;
}

}  // namespace vesko::scenery_tool
