#include "platform/same_math.h"

#include <cmath>

namespace vesko::math {
namespace {

// A double-double: the value hi + lo with |lo| at most half an ulp of hi.
struct DD {
  double hi, lo;
};

// Error-free sum and product (Knuth, Dekker): exact in IEEE arithmetic, as
// long as no multiply-add is fused (the build forbids it).
DD two_sum(double a, double b) {
  const double s = a + b;
  const double bb = s - a;
  return {s, (a - (s - bb)) + (b - bb)};
}
DD quick_two_sum(double a, double b) {  // |a| >= |b|
  const double s = a + b;
  return {s, b - (s - a)};
}
void split(double a, double& hi, double& lo) {
  const double t = 134217729.0 * a;  // 2^27 + 1
  hi = t - (t - a);
  lo = a - hi;
}
DD two_prod(double a, double b) {
  const double p = a * b;
  double ah, al, bh, bl;
  split(a, ah, al);
  split(b, bh, bl);
  return {p, ((ah * bh - p) + ah * bl + al * bh) + al * bl};
}

DD operator+(DD a, DD b) {
  DD s = two_sum(a.hi, b.hi);
  const DD t = two_sum(a.lo, b.lo);
  s.lo += t.hi;
  s = quick_two_sum(s.hi, s.lo);
  s.lo += t.lo;
  return quick_two_sum(s.hi, s.lo);
}
DD operator-(DD a) { return {-a.hi, -a.lo}; }
DD operator-(DD a, DD b) { return a + -b; }
DD operator*(DD a, DD b) {
  DD p = two_prod(a.hi, b.hi);
  p.lo += a.hi * b.lo + a.lo * b.hi;
  return quick_two_sum(p.hi, p.lo);
}
DD operator*(DD a, double b) {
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

}  // namespace

double sin(double x) {
  if (!(std::fabs(x) < reduction_limit)) return std::sin(x);
  if (std::fabs(x) < 0x1p-27) return x;  // x - x^3 / 6 rounds to x
  return sin_or_cos(x, false);
}

double cos(double x) {
  if (!(std::fabs(x) < reduction_limit)) return std::cos(x);
  if (std::fabs(x) < 0x1p-27) return 1.0;  // 1 - x^2 / 2 rounds to 1
  return sin_or_cos(x, true);
}

double atan(double x) {
  if (std::isnan(x)) return x;
  if (std::fabs(x) < 0x1p-27) return x;  // x - x^3 / 3 rounds to x
  if (std::isinf(x)) return x > 0 ? half_pi.hi : -half_pi.hi;
  const double a = atan_positive({std::fabs(x), 0.0}).hi;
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
