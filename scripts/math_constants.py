#!/usr/bin/env python3
"""Prints the constants of src/platform/same_math.cpp: pi/2 in pieces for the
argument reduction, pi/2 as a double-double, the Taylor coefficients of sin,
cos and atan as double-doubles (the accurate path) and as doubles (the tails
of the fast path), and atan(k / 8). Needs python3-mpmath."""
from mpmath import mp, mpf, pi, factorial, floor, ldexp, frexp, atan

mp.prec = 400

def hexd(v):
    return float(v).hex()

def dd(v):
    hi = mpf(float(v))
    lo = mpf(float(v - hi))
    return hexd(hi), hexd(lo)

def chunk(v, bits):
    """v rounded down to `bits` significant bits, as an exact double."""
    m, e = frexp(v)
    m = floor(ldexp(m, bits))
    return ldexp(m, e - bits)

half_pi = pi / 2
rest = half_pi
parts = []
for _ in range(4):
    c = chunk(rest, 33)
    parts.append(c)
    rest -= c
parts.append(mpf(float(rest)))
print("// pi / 2 = c1 + c2 + c3 + c4 + c5: four pieces of 33 bits and a tail")
print("constexpr double half_pi_pieces[5] = {" + ", ".join(hexd(p) for p in parts) + "};")
print("constexpr DD half_pi = {%s, %s};" % dd(half_pi))
print("// (-1)^k / (2k + 1)!, k = 0 .. 13")
print("constexpr DD sin_terms[14] = {" + ", ".join("{%s, %s}" % dd((-1) ** k / factorial(2 * k + 1)) for k in range(14)) + "};")
print("// (-1)^k / (2k)!, k = 0 .. 13")
print("constexpr DD cos_terms[14] = {" + ", ".join("{%s, %s}" % dd((-1) ** k / factorial(2 * k)) for k in range(14)) + "};")
print("// (-1)^k / (2k + 1), k = 0 .. 17")
print("constexpr DD atan_terms[18] = {" + ", ".join("{%s, %s}" % dd(mpf((-1) ** k) / (2 * k + 1)) for k in range(18)) + "};")
print("// the fast path's tails as doubles: (-1)^k / (2k + 1)!, k = 3 .. 10")
print("constexpr double sin_tail[8] = {" + ", ".join(hexd((-1) ** k / factorial(2 * k + 1)) for k in range(3, 11)) + "};")
print("// (-1)^k / (2k)!, k = 4 .. 11")
print("constexpr double cos_tail[8] = {" + ", ".join(hexd((-1) ** k / factorial(2 * k)) for k in range(4, 12)) + "};")
print("// (-1)^k / (2k + 1), k = 1 .. 5")
print("constexpr double atan_tail[5] = {" + ", ".join(hexd(mpf((-1) ** k) / (2 * k + 1)) for k in range(1, 6)) + "};")
print("// atan(k / 64), k = 0 .. 64")
print("constexpr DD atan_steps[65] = {" + ", ".join("{%s, %s}" % dd(atan(mpf(k) / 64)) for k in range(65)) + "};")
