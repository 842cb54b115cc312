#pragma once
// The expected figures of the boat tests are written with six significant
// digits, as "%.6g" prints them; a result matches when it prints the same
// text, so a figure is checked exactly to the precision it is written in.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

namespace vesko::testing {

inline std::string printed(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%.6g", v);
  return text;
}

// "0" stands for a value that vanishes; a sum that cancels may leave a
// rounding residue, so zero is matched to within 1e-9.
inline void expect_printed(double actual, const std::string& expected, const std::string& what) {
  if (expected == "0") {
    EXPECT_NEAR(actual, 0.0, 1e-9) << what;
  } else {
    EXPECT_EQ(printed(actual), expected) << what << " = " << actual;
  }
}

}  // namespace vesko::testing
