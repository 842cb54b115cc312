#pragma once
// The program's own 15-bit random generator, so that a seed gives the same
// voyage on every machine and with every standard library.

#include <cstdint>

namespace vesko {

class Rng {
 public:
  explicit Rng(std::uint16_t seed = 0) : state_(seed) {}
  void seed(std::uint16_t s) { state_ = s; }
  // An integer spread uniformly over 0 .. 32767.
  int next() {
    state_ = state_ * 1103515245u + 12345u;
    return static_cast<int>((state_ >> 16) & 0x7fffu);
  }

 private:
  std::uint32_t state_;
};

}  // namespace vesko
