#pragma once
// The one JSON form that comes in from outside: a single flat object whose
// values are strings, numbers, true or false, or lists of numbers, as the
// race's messages are. The reader is strict (RFC 8259's grammar, no key
// twice, nothing after the object, ASCII text only) so that a message either
// reads as exactly what it says or not at all; the writers make that form.

#include <cstddef>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace vesko {

struct JsonValue {
  enum Kind { text, number, boolean, numbers } kind = text;
  std::string string;
  double value = 0;
  bool flag = false;
  std::vector<double> list;
};
using JsonObject = std::map<std::string, JsonValue, std::less<>>;

// Reads in as one object. A list holds at most max_list numbers. False with
// a short reason (no line break, nothing of the input quoted).
bool read_json_object(std::string_view in, JsonObject& out, std::string& problem, std::size_t max_list = 64);

// A quoted JSON string; control characters as \u00XX.
std::string json_quoted(std::string_view text);
// The shortest text that reads back as exactly v (v finite).
std::string json_number(double v);

}  // namespace vesko
