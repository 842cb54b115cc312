#include "util/same_math.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace vesko {
namespace {

double call(const std::string& f, double x) {
  if (f == "sin") return math::sin(x);
  if (f == "cos") return math::cos(x);
  if (f == "atan") return math::atan(x);
  return math::asin(x);
}

// The correctly rounded values, worked out to 400 bits (mpmath). Every build
// must give exactly these bits, whatever its C library says.
TEST(SameMath, CorrectlyRoundedAtTheHardPlaces) {
  struct Case {
    const char* f;
    double x, want;
  };
  const Case cases[] = {
      {"sin", 0x1.fb10ee7a22756p+3, -0x1.196e46d2e3b19p-3},  // glibc 2.36 rounds this one the wrong way
      {"cos", 0x1.7a437f6139360p-3, 0x1.f74aab982bf65p-1},  // and this one
      {"sin", 0x1.921fb54442d18p+1, 0x1.1a62633145c07p-53},  // next to a multiple of pi: the value is all in the reduction
      {"cos", 0x1.921fb54442d18p+0, 0x1.1a62633145c07p-54},  // next to a multiple of pi / 2
      {"sin", 0x1.6000000000000p+4, -0x1.220a29f6eb9f4p-7},  // 22, close to 7 pi
      {"cos", -0x1.86a0000000000p+16, -0x1.ffac3841b3da7p-1},  // a large negative argument
      {"sin", 0x1.921fb54442d18p-1, 0x1.6a09e667f3bccp-1},  // the edge of the first octant
      {"cos", 0x1.8000000000000p+1, -0x1.fae04be85e5d2p-1},
      {"atan", -0x1.ca07f4baa2836p-4, -0x1.c822d80fd939fp-4},  // glibc 2.36 rounds this one the wrong way
      {"atan", 0x1.0000000000000p+0, 0x1.921fb54442d18p-1},
      {"atan", 0x1.2a05f20000000p+33, 0x1.921fb543d4de0p+0},  // through 1 / x
      {"atan", -0x1.c000000000000p+1, -0x1.4ae10fc6589a5p+0},
      {"asin", 0x1.a7f381c2ccc20p-3, 0x1.ab09faed7eb99p-3},  // glibc 2.36 rounds this one the wrong way
      {"asin", 0x1.ffffffff24190p-1, 0x1.921ec8003f9d8p+0},  // next to 1, where 1 - x^2 must be exact
      {"asin", -0x1.0000000000000p-1, -0x1.0c152382d7366p-1},
  };
  for (const Case& c : cases) EXPECT_EQ(call(c.f, c.x), c.want) << c.f << "(" << std::hexfloat << c.x << ")";
}

TEST(SameMath, SignsZerosAndTheEdgesOfTheDomain) {
  const double inf = std::numeric_limits<double>::infinity();
  EXPECT_TRUE(std::signbit(math::sin(-0.0)));
  EXPECT_TRUE(std::signbit(math::atan(-0.0)));
  EXPECT_TRUE(std::signbit(math::asin(-0.0)));
  EXPECT_EQ(math::cos(0.0), 1.0);
  EXPECT_EQ(math::sin(1e-300), 1e-300);
  EXPECT_EQ(math::atan(inf), 0x1.921fb54442d18p+0);
  EXPECT_EQ(math::atan(-inf), -0x1.921fb54442d18p+0);
  EXPECT_EQ(math::asin(1.0), 0x1.921fb54442d18p+0);
  EXPECT_EQ(math::asin(-1.0), -0x1.921fb54442d18p+0);
  EXPECT_TRUE(std::isnan(math::asin(1.0000000000000002)));
  EXPECT_TRUE(std::isnan(math::sin(inf)));
  EXPECT_TRUE(std::isnan(math::atan(std::nan(""))));
}

// The remembered values: many more arguments than places, asked for again
// in another order, each time a value within an ulp of the library's (a
// value served from another argument's place would be far off).
TEST(SameMath, RememberedValuesBelongToTheirArguments) {
  std::mt19937 gen(7);
  std::uniform_real_distribution<double> any(-20, 20);
  std::vector<double> args(5000);
  for (double& x : args) x = any(gen);
  for (int round = 0; round < 3; ++round) {
    std::shuffle(args.begin(), args.end(), gen);
    for (double x : args) {
      ASSERT_LE(std::fabs(math::sin(x) - std::sin(x)), std::fabs(std::nextafter(std::sin(x), 2.0) - std::sin(x))) << x;
      ASSERT_LE(std::fabs(math::cos(x) - std::cos(x)), std::fabs(std::nextafter(std::cos(x), 2.0) - std::cos(x))) << x;
    }
  }
}

}  // namespace
}  // namespace vesko

