#pragma once
// Doubles to and from text with std::from_chars and std::to_chars, in every
// build. The web build's C++ library (libc++ 14) has neither for floating
// point; there strtod on a checked copy and the shortest "%.Ng" that reads
// back stand in. Both round correctly, so a number reads the same either way.

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <system_error>
#include <type_traits>

namespace vesko {

template <class T>
std::from_chars_result number_from_chars(const char* first, const char* last, T& value) {
#ifdef _LIBCPP_VERSION
  if constexpr (std::is_floating_point_v<T>) {
    // What from_chars takes: no blanks, no plus sign, no hexadecimal.
    if (first == last || *first == ' ' || *first == '\t' || *first == '+' ||
        (last - first > 1 && first[0] == '0' && (first[1] == 'x' || first[1] == 'X')) ||
        (last - first > 2 && first[0] == '-' && first[1] == '0' && (first[2] == 'x' || first[2] == 'X')))
      return {first, std::errc::invalid_argument};
    const std::string copy(first, last);
    char* end = nullptr;
    const double v = std::strtod(copy.c_str(), &end);
    if (end == copy.c_str()) return {first, std::errc::invalid_argument};
    value = static_cast<T>(v);
    return {first + (end - copy.c_str()), std::errc()};
  } else {
    return std::from_chars(first, last, value);
  }
#else
  return std::from_chars(first, last, value);
#endif
}

// The shortest text that reads back as exactly value.
inline std::to_chars_result shortest_to_chars(char* first, char* last, double value) {
#ifdef _LIBCPP_VERSION
  char text[40];
  int n = 0;
  for (int digits = 1; digits <= 17; ++digits) {
    n = std::snprintf(text, sizeof text, "%.*g", digits, value);
    if (std::strtod(text, nullptr) == value) break;
  }
  if (n < 0 || n > last - first) return {last, std::errc::value_too_large};
  for (int i = 0; i < n; ++i) first[i] = text[i];
  return {first + n, std::errc()};
#else
  return std::to_chars(first, last, value);
#endif
}

// A field of decimal digits only (no sign, no blank), as dates and port
// numbers are written; false for anything else or a value past int.
inline bool read_digits(std::string_view s, int& value) {
  if (s.empty()) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return std::from_chars(s.data(), s.data() + s.size(), value).ec == std::errc();
}

}  // namespace vesko
