#include "pc/rng.h"

#include <gtest/gtest.h>

namespace vesko {
namespace {

// Values of state = state * 1103515245 + 12345 (mod 2^32), (state >> 16) & 0x7fff.
TEST(Rng, PinnedValues) {
  Rng r(1);
  for (int v : {16838, 5758, 10113, 17515, 31051}) EXPECT_EQ(r.next(), v);
  for (int i = 6; i < 1000; ++i) r.next();
  EXPECT_EQ(r.next(), 18604);  // the 1000th
  for (int i = 1001; i < 10000; ++i) r.next();
  EXPECT_EQ(r.next(), 29144);  // the 10000th

  Rng zero(0);
  EXPECT_EQ(zero.next(), 0);
  EXPECT_EQ(zero.next(), 21468);
  Rng top(65535);
  EXPECT_EQ(top.next(), 3238);
}

TEST(Rng, ReseedingStartsTheSequenceAgain) {
  Rng r(7);
  int a = r.next(), b = r.next();
  r.seed(7);
  EXPECT_EQ(r.next(), a);
  EXPECT_EQ(r.next(), b);
}

}  // namespace
}  // namespace vesko
