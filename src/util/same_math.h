#pragma once
// The transcendental functions of the boat model and the view, giving the
// same bits in every build. The C libraries differ in the last bit of sin,
// cos, atan and asin here and there (glibc and the musl of the WebAssembly
// build do), and one such bit grows into another voyage within a few hundred
// passes. These compute each result to about 100 bits in double-double
// arithmetic, using nothing but IEEE additions and multiplications, and round
// it once: the correctly rounded value, bar the astronomically rare argument
// whose value lies within 2^-100 of a rounding boundary. Correctly rounded is
// also what glibc gives for the arguments a voyage meets, so the native
// results stay as they were. (One use takes the library's faster atan: a
// wall's screen column, where the value lies far enough from a whole column
// that the last bit cannot move it; the view falls back to ours near one.)

namespace vesko::math {

double sin(double x);
double cos(double x);
double atan(double x);
double asin(double x);

}  // namespace vesko::math
