#include "util/same_math.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace vesko::math {
namespace {

// A double-double: the value hi + lo with |lo| at most half an ulp of hi.
struct DD {
  double hi, lo;
};

// The arithmetic below is a few operations each and called in long chains;
// left out of line it costs more in calls than in sums.
#define VESKO_DD [[gnu::always_inline]] inline

// Error-free sum and product (Knuth, Dekker): exact in IEEE arithmetic, as
// long as no multiply-add is fused (the build forbids it).
VESKO_DD DD two_sum(double a, double b) {
  const double s = a + b;
  const double bb = s - a;
  return {s, (a - (s - bb)) + (b - bb)};
}
VESKO_DD DD quick_two_sum(double a, double b) {  // |a| >= |b|
  const double s = a + b;
  return {s, b - (s - a)};
}
VESKO_DD void split(double a, double& hi, double& lo) {
  const double t = 134217729.0 * a;  // 2^27 + 1
  hi = t - (t - a);
  lo = a - hi;
}
VESKO_DD DD two_prod(double a, double b) {
  const double p = a * b;
  double ah, al, bh, bl;
  split(a, ah, al);
  split(b, bh, bl);
  return {p, ((ah * bh - p) + ah * bl + al * bh) + al * bl};
}

VESKO_DD DD operator+(DD a, DD b) {
  DD s = two_sum(a.hi, b.hi);
  const DD t = two_sum(a.lo, b.lo);
  s.lo += t.hi;
  s = quick_two_sum(s.hi, s.lo);
  s.lo += t.lo;
  return quick_two_sum(s.hi, s.lo);
}
VESKO_DD DD operator-(DD a) { return {-a.hi, -a.lo}; }
// The quicker sum, for terms that do not cancel (a series' decreasing
// terms): good to 2^-104 of the larger.
VESKO_DD DD plus(DD a, DD b) {
  DD s = two_sum(a.hi, b.hi);
  s.lo += a.lo + b.lo;
  return quick_two_sum(s.hi, s.lo);
}
VESKO_DD DD operator-(DD a, DD b) { return a + -b; }
VESKO_DD DD operator*(DD a, DD b) {
  DD p = two_prod(a.hi, b.hi);
  p.lo += a.hi * b.lo + a.lo * b.hi;
  return quick_two_sum(p.hi, p.lo);
}
VESKO_DD DD operator*(DD a, double b) {
  DD p = two_prod(a.hi, b);
  p.lo += a.lo * b;
  return quick_two_sum(p.hi, p.lo);
}
DD operator/(DD a, DD b) {
  const double q1 = a.hi / b.hi;
  DD r = a - b * q1;
  const double q2 = r.hi / b.hi;
  r = r - b * q2;
  const double q3 = r.hi / b.hi;
  return quick_two_sum(q1, q2) + DD{q3, 0.0};
}
DD sqrt(DD a) {
  if (a.hi <= 0) return {0.0, 0.0};
  const double s = std::sqrt(a.hi);
  const DD e = a - two_prod(s, s);
  return quick_two_sum(s, e.hi / (2 * s));
}

// pi / 2 = c1 + c2 + c3 + c4 + c5: four pieces of 33 bits and a tail
constexpr double half_pi_pieces[5] = {0x1.921fb54400000p+0, 0x1.0b4611a600000p-34, 0x1.3198a2e000000p-69, 0x1.b839a25200000p-104, 0x1.27044533e63a0p-142};
constexpr DD half_pi = {0x1.921fb54442d18p+0, 0x1.1a62633145c07p-54};
// (-1)^k / (2k + 1)!, k = 0 .. 13
constexpr DD sin_terms[14] = {{0x1.0000000000000p+0, 0x0.0p+0}, {-0x1.5555555555555p-3, -0x1.5555555555555p-57}, {0x1.1111111111111p-7, 0x1.1111111111111p-63}, {-0x1.a01a01a01a01ap-13, -0x1.a01a01a01a01ap-73}, {0x1.71de3a556c734p-19, -0x1.c154f8ddc6c00p-73}, {-0x1.ae64567f544e4p-26, 0x1.c062e06d1f209p-80}, {0x1.6124613a86d09p-33, 0x1.f28e0cc748ebep-87}, {-0x1.ae7f3e733b81fp-41, -0x1.1d8656b0ee8cbp-97}, {0x1.952c77030ad4ap-49, 0x1.ac981465ddc6cp-103}, {-0x1.2f49b46814157p-57, -0x1.2650f61dbdcb4p-112}, {0x1.71b8ef6dcf572p-66, -0x1.d043ae40c4647p-120}, {-0x1.761b41316381ap-75, 0x1.3423c7d91404fp-130}, {0x1.3f3ccdd165fa9p-84, -0x1.58ddadf344487p-139}, {-0x1.d1ab1c2dccea3p-94, -0x1.054d0c78aea14p-149}};
// (-1)^k / (2k)!, k = 0 .. 13
constexpr DD cos_terms[14] = {{0x1.0000000000000p+0, 0x0.0p+0}, {-0x1.0000000000000p-1, 0x0.0p+0}, {0x1.5555555555555p-5, 0x1.5555555555555p-59}, {-0x1.6c16c16c16c17p-10, 0x1.f49f49f49f49fp-65}, {0x1.a01a01a01a01ap-16, 0x1.a01a01a01a01ap-76}, {-0x1.27e4fb7789f5cp-22, -0x1.cbbc05b4fa99ap-76}, {0x1.1eed8eff8d898p-29, -0x1.2aec959e14c06p-83}, {-0x1.93974a8c07c9dp-37, -0x1.05d6f8a2efd1fp-92}, {0x1.ae7f3e733b81fp-45, 0x1.1d8656b0ee8cbp-101}, {-0x1.6827863b97d97p-53, -0x1.eec01221a8b0bp-107}, {0x1.e542ba4020225p-62, 0x1.ea72b4afe3c2fp-120}, {-0x1.0ce396db7f853p-70, 0x1.aebcdbd20331cp-124}, {0x1.f2cf01972f578p-80, -0x1.9ada5fcc1ab14p-135}, {-0x1.88e85fc6a4e5ap-89, 0x1.71c37ebd16540p-143}};
// (-1)^k / (2k + 1), k = 0 .. 17
constexpr DD atan_terms[18] = {{0x1.0000000000000p+0, 0x0.0p+0}, {-0x1.5555555555555p-2, -0x1.5555555555555p-56}, {0x1.999999999999ap-3, -0x1.999999999999ap-57}, {-0x1.2492492492492p-3, -0x1.2492492492492p-57}, {0x1.c71c71c71c71cp-4, 0x1.c71c71c71c71cp-58}, {-0x1.745d1745d1746p-4, 0x1.745d1745d1746p-59}, {0x1.3b13b13b13b14p-4, -0x1.3b13b13b13b14p-58}, {-0x1.1111111111111p-4, -0x1.1111111111111p-60}, {0x1.e1e1e1e1e1e1ep-5, 0x1.e1e1e1e1e1e1ep-61}, {-0x1.af286bca1af28p-5, -0x1.af286bca1af28p-59}, {0x1.8618618618618p-5, 0x1.8618618618618p-59}, {-0x1.642c8590b2164p-5, -0x1.642c8590b2164p-60}, {0x1.47ae147ae147bp-5, -0x1.eb851eb851eb8p-61}, {-0x1.2f684bda12f68p-5, -0x1.2f684bda12f68p-59}, {0x1.1a7b9611a7b96p-5, 0x1.1a7b9611a7b96p-61}, {-0x1.0842108421084p-5, -0x1.0842108421084p-60}, {0x1.f07c1f07c1f08p-6, -0x1.f07c1f07c1f08p-61}, {-0x1.d41d41d41d41dp-6, -0x1.0750750750750p-60}};
// the fast path's tails as doubles: (-1)^k / (2k + 1)!, k = 3 .. 10
constexpr double sin_tail[8] = {-0x1.a01a01a01a01ap-13, 0x1.71de3a556c734p-19, -0x1.ae64567f544e4p-26, 0x1.6124613a86d09p-33, -0x1.ae7f3e733b81fp-41, 0x1.952c77030ad4ap-49, -0x1.2f49b46814157p-57, 0x1.71b8ef6dcf572p-66};
// (-1)^k / (2k)!, k = 4 .. 11
constexpr double cos_tail[8] = {0x1.a01a01a01a01ap-16, -0x1.27e4fb7789f5cp-22, 0x1.1eed8eff8d898p-29, -0x1.93974a8c07c9dp-37, 0x1.ae7f3e733b81fp-45, -0x1.6827863b97d97p-53, 0x1.e542ba4020225p-62, -0x1.0ce396db7f853p-70};
// (-1)^k / (2k + 1), k = 1 .. 5
constexpr double atan_tail[5] = {-0x1.5555555555555p-2, 0x1.999999999999ap-3, -0x1.2492492492492p-3, 0x1.c71c71c71c71cp-4, -0x1.745d1745d1746p-4};
// atan(k / 64), k = 0 .. 64
constexpr DD atan_steps[65] = {{0x0.0p+0, 0x0.0p+0}, {0x1.fff555bbb729bp-7, -0x1.220c39d4dff50p-61}, {0x1.ffd55bba97625p-6, -0x1.5ec431444912cp-60}, {0x1.7fb818430da2ap-5, -0x1.86ef8f794f105p-63}, {0x1.ff55bb72cfdeap-5, -0x1.c934d86d23f1dp-60}, {0x1.3f59f0e7c559dp-4, 0x1.ac4ce285df847p-58}, {0x1.7ee182602f10fp-4, -0x1.cfb654c0c3d98p-58}, {0x1.be39ebe6f07c3p-4, 0x1.f7b8f29a05987p-58}, {0x1.fd5ba9aac2f6ep-4, -0x1.cd37686760c17p-59}, {0x1.1e1fafb043727p-3, -0x1.b485914dacf8cp-59}, {0x1.3d6eee8c6626cp-3, 0x1.61a3b0ce9281bp-57}, {0x1.5c9811e3ec26ap-3, -0x1.054ab2c010f3dp-58}, {0x1.7b97b4bce5b02p-3, 0x1.347b0b4f881cap-58}, {0x1.9a6a8e96c8626p-3, 0x1.cf601e7b4348ep-59}, {0x1.b90d7529260a2p-3, 0x1.17b10d2e0e5abp-61}, {0x1.d77d5df205736p-3, 0x1.c648d1534597ep-57}, {0x1.f5b75f92c80ddp-3, 0x1.8ab6e3cf7afbdp-57}, {0x1.09dc597d86362p-2, 0x1.62e47390cb865p-56}, {0x1.18bf5a30bf178p-2, 0x1.30ca4748b1bf9p-57}, {0x1.278372057ef46p-2, -0x1.077cdd36dfc81p-56}, {0x1.362773707ebccp-2, -0x1.963a544b672d8p-57}, {0x1.44aa436c2af0ap-2, -0x1.5d5e43c55b3bap-56}, {0x1.530ad9951cd4ap-2, -0x1.2566480884082p-57}, {0x1.614840309cfe2p-2, -0x1.a725715711f00p-56}, {0x1.6f61941e4def1p-2, -0x1.c63aae6f6e918p-56}, {0x1.7d5604b63b3f7p-2, 0x1.69c885c2b249ap-56}, {0x1.8b24d394a1b25p-2, 0x1.b6d0ba3748fa8p-56}, {0x1.98cd5454d6b18p-2, 0x1.9e6c988fd0a77p-56}, {0x1.a64eec3cc23fdp-2, -0x1.24dec1b50b7ffp-56}, {0x1.b3a911da65c6cp-2, 0x1.ae187b1ca5040p-56}, {0x1.c0db4c94ec9f0p-2, -0x1.cc1ce70934c34p-56}, {0x1.cde53432c1351p-2, -0x1.a2cfa4418f1adp-56}, {0x1.dac670561bb4fp-2, 0x1.a2b7f222f65e2p-56}, {0x1.e77eb7f175a34p-2, 0x1.0e53dc1bf3435p-56}, {0x1.f40dd0b541418p-2, -0x1.a3992dc382a23p-57}, {0x1.0039c73c1a40cp-1, -0x1.b32c949c9d593p-55}, {0x1.0657e94db30d0p-1, -0x1.d5b495f6349e6p-56}, {0x1.0c6145b5b43dap-1, 0x1.974fa13b5404fp-58}, {0x1.1255d9bfbd2a9p-1, -0x1.2bdaee1c0ee35p-58}, {0x1.1835a88be7c13p-1, 0x1.c621cec00c301p-55}, {0x1.1e00babdefeb4p-1, -0x1.928df287a668fp-58}, {0x1.23b71e2cc9e6ap-1, 0x1.c421c9f38224ep-57}, {0x1.2958e59308e31p-1, -0x1.09e73b0c6c087p-56}, {0x1.2ee628406cbcap-1, 0x1.c5d5e9ff0cf8dp-55}, {0x1.345f01cce37bbp-1, 0x1.1021137c71102p-55}, {0x1.39c391cd4171ap-1, -0x1.2304331d8bf46p-55}, {0x1.3f13fb89e96f4p-1, 0x1.ecf8b492644f0p-56}, {0x1.445065b795b56p-1, -0x1.f76d0163f79c8p-56}, {0x1.4978fa3269ee1p-1, 0x1.2419a87f2a458p-56}, {0x1.4e8de5bb6ec04p-1, 0x1.4a33dbeb3796cp-55}, {0x1.538f57b89061fp-1, -0x1.1bb74abda520cp-55}, {0x1.587d81f732fbbp-1, -0x1.5e5c9d8c5a950p-56}, {0x1.5d58987169b18p-1, 0x1.0028e4bc5e7cap-57}, {0x1.6220d115d7b8ep-1, -0x1.2b785350ee8c1p-57}, {0x1.66d663923e087p-1, -0x1.6ea6febe8bbbap-56}, {0x1.6b798920b3d99p-1, -0x1.a80386188c50ep-55}, {0x1.700a7c5784634p-1, -0x1.8c34d25aadef6p-56}, {0x1.748978fba8e0fp-1, 0x1.7b2a6165884a1p-59}, {0x1.78f6bbd5d315ep-1, 0x1.406a089803740p-55}, {0x1.7d528289fa093p-1, 0x1.560821e2f3aa9p-55}, {0x1.819d0b7158a4dp-1, -0x1.bf76229d3b917p-56}, {0x1.85d69576cc2c5p-1, 0x1.6b66e7fc8b8c3p-57}, {0x1.89ff5ff57f1f8p-1, -0x1.55b9a5e177a1bp-55}, {0x1.8e17aa99cc05ep-1, -0x1.ec182ab042f61p-56}, {0x1.921fb54442d18p-1, 0x1.1a62633145c07p-55}};

// Horner's rule over r2 = r * r with the terms given.
template <int N>
DD series(const DD (&terms)[N], DD r2) {
  DD s = terms[N - 1];
  for (int k = N - 2; k >= 0; --k) s = s * r2 + terms[k];
  return s;
}

// |r| <= pi / 4: the series of sin and cos converge to 2^-106 with 14 terms.
DD sin_small(DD r) { return r * series(sin_terms, r * r); }
DD cos_small(DD r) { return series(cos_terms, r * r); }

// Beyond this no voyage goes (angles are reduced to a few turns); the
// library's own value is good enough there.
constexpr double reduction_limit = 1.0e6;

// x = k * pi / 2 + r with |r| <= pi / 4 (a little more at worst), r to
// about 2^-106 of itself even next to a multiple of pi / 2. k fits 20 bits,
// so every k * piece of 33 bits is exact.
DD reduce(double x, int& quadrant) {
  const double k = std::nearbyint(x * (1.0 / half_pi.hi));
  quadrant = static_cast<int>(static_cast<long>(k) & 3);
  DD r = {x - k * half_pi_pieces[0], 0.0};  // exact (Sterbenz)
  for (int i = 1; i < 5; ++i) r = r - two_prod(k, half_pi_pieces[i]);
  return r;
}

double sin_or_cos(double x, bool cosine) {
  int quadrant = 0;
  const DD r = std::fabs(x) <= half_pi.hi / 2 ? DD{x, 0.0} : reduce(x, quadrant);
  if (cosine) quadrant = (quadrant + 1) & 3;
  switch (quadrant) {
    case 0: return sin_small(r).hi;
    case 1: return cos_small(r).hi;
    case 2: return -sin_small(r).hi;
    default: return -cos_small(r).hi;
  }
}

// atan of a >= 0: a above 1 through pi / 2 - atan(1 / a), then the angle
// halved three times, atan(a) = 2 atan(a / (1 + sqrt(1 + a^2))), to
// a <= tan(pi / 32), where 18 terms of the series reach 2^-106.
DD atan_positive(DD a) {
  const bool inverted = a.hi > 1.0;
  if (inverted) a = DD{1.0, 0.0} / a;
  const DD one = {1.0, 0.0};
  for (int i = 0; i < 3; ++i) a = a / (one + sqrt(one + a * a));
  DD t = a * series(atan_terms, a * a) * 8.0;
  return inverted ? half_pi - t : t;
}

// The fast path (Ziv's): the same values to about 2^-66, the series' first
// terms in double-double and their tails in plain doubles. When that is far
// enough from a rounding boundary to round as the exact value does, it is
// the answer; otherwise (about one call in 500) the accurate path above
// decides. Either way the result is the correctly rounded one, and the fast
// path's own arithmetic is the same in every build too.
constexpr double fast_error = 0x1p-63;  // relative, with a margin of 8

bool rounds_surely(DD v) {
  const double e = std::fabs(v.hi) * fast_error;
  return v.hi + (v.lo + e) == v.hi && v.hi + (v.lo - e) == v.hi;
}

// Horner's rule: the tail in doubles, then the first `head` terms in
// double-doubles.
template <int N, int M>
DD series_fast(const DD (&terms)[N], const double (&tail)[M], int head, DD r2) {
  double t = tail[M - 1];
  for (int k = M - 2; k >= 0; --k) t = t * r2.hi + tail[k];
  DD s = {t, 0.0};
  for (int k = head - 1; k >= 0; --k) s = plus(s * r2, terms[k]);
  return s;
}

// |r| <= pi / 4: the tails after r^5 / 5! and r^6 / 6! stay below r / 20000.
DD sin_fast(DD r) { return r * series_fast(sin_terms, sin_tail, 3, r * r); }
DD cos_fast(DD r) { return series_fast(cos_terms, cos_tail, 4, r * r); }

double sin_or_cos_fast(double x, bool cosine) {
  int quadrant = 0;
  const DD r = std::fabs(x) <= half_pi.hi / 2 ? DD{x, 0.0} : reduce(x, quadrant);
  if (cosine) quadrant = (quadrant + 1) & 3;
  const DD v = (quadrant & 1) ? cos_fast(r) : sin_fast(r);
  if (!rounds_surely(v)) return sin_or_cos(x, cosine);
  return quadrant >= 2 ? -v.hi : v.hi;
}

// atan(x) = atan(c) + atan(t) with c the nearest step of 1 / 64 to x, or
// for x above 1 pi / 2 - atan(c) - atan(t) with c the nearest step to 1 / x:
// t = (x - c) / (1 + x c), or (1 - c x) / (x + c), is at most 1 / 128, and
// the series of atan(t) after t in doubles errs by less than 2^-67 of t.
// c has 7 bits, so c x is exact as a double-double and x - c exact.
DD atan_positive_fast(double x) {
  const bool inverted = x > 1.0;
  const int k = static_cast<int>(std::nearbyint((inverted ? 1.0 / x : x) * 64));
  const double c = k / 64.0;
  const DD cx = two_prod(c, x);
  const DD t = inverted ? (DD{1.0, 0.0} - cx) / two_sum(x, c) : DD{x - c, 0.0} / (DD{1.0, 0.0} + cx);
  const double t2 = t.hi * t.hi;
  double p = atan_tail[4];
  for (int i = 3; i >= 0; --i) p = p * t2 + atan_tail[i];
  // Terms of like size or falling, so the quicker sum does.
  const DD a = plus(plus(atan_steps[k], t), DD{t.hi * t2 * p, 0.0});
  return inverted ? plus(half_pi, -a) : a;
}

// The boat model and the view ask for the sine or cosine of one angle
// several times in a pass (a force and its moment, the view's frame and its
// horizon), and vesko-polar's searches ask for the same few hundred thousand
// angles millions of times. So each function remembers the last values it
// gave, in a table of 1024 places with one place for each argument by a hash
// of its bits (16 KiB a function and thread). NaN never matches.
constexpr int remembered_bits = 10;
struct Remembered {
  double x[1 << remembered_bits];
  double value[1 << remembered_bits];
  Remembered() {
    for (double& v : x) v = std::numeric_limits<double>::quiet_NaN();
  }
};
thread_local Remembered remembered_sin, remembered_cos;

double remembered(Remembered& table, double x, bool cosine) {
  std::uint64_t bits;
  std::memcpy(&bits, &x, sizeof bits);
  const auto at = static_cast<std::size_t>((bits * 0x9e3779b97f4a7c15ull) >> (64 - remembered_bits));
  if (table.x[at] != x) {
    table.value[at] = sin_or_cos_fast(x, cosine);
    table.x[at] = x;
  }
  return table.value[at];
}

}  // namespace

double sin(double x) {
  if (!(std::fabs(x) < reduction_limit)) return std::sin(x);
  if (std::fabs(x) < 0x1p-27) return x;  // x - x^3 / 6 rounds to x
  return remembered(remembered_sin, x, false);
}

double cos(double x) {
  if (!(std::fabs(x) < reduction_limit)) return std::cos(x);
  if (std::fabs(x) < 0x1p-27) return 1.0;  // 1 - x^2 / 2 rounds to 1
  return remembered(remembered_cos, x, true);
}

double atan(double x) {
  if (std::isnan(x)) return x;
  if (std::fabs(x) < 0x1p-27) return x;  // x - x^3 / 3 rounds to x
  if (std::isinf(x)) return x > 0 ? half_pi.hi : -half_pi.hi;
  const double ax = std::fabs(x);
  const DD v = atan_positive_fast(ax);
  const double a = rounds_surely(v) ? v.hi : atan_positive({ax, 0.0}).hi;
  return x < 0 ? -a : a;
}

double asin(double x) {
  if (!(std::fabs(x) <= 1.0)) return std::asin(x);  // NaN
  if (std::fabs(x) < 0x1p-27) return x;  // x + x^3 / 6 rounds to x
  const double ax = std::fabs(x);
  double a = half_pi.hi;
  if (ax < 1.0) {
    // asin(x) = atan(x / sqrt(1 - x^2)); 1 - x^2 is exact as a double-double.
    const DD one_minus_square = DD{1.0, 0.0} - two_prod(ax, ax);
    a = atan_positive(DD{ax, 0.0} / sqrt(one_minus_square)).hi;
  }
  return x < 0 ? -a : a;
}

}  // namespace vesko::math
