#pragma once
// Reading line-based text files (the geographic reference beside a scenery;
// the scenery tool's scenery text, gmt coasts, zones, features and tracks)
// and the tool's number arguments, so that every one of them splits, reads
// numbers and names its errors the same way.

#include <string>
#include <string_view>
#include <vector>

namespace vesko {

// The fields of one line: runs of characters between blanks (space, tab, a
// carriage return left by a CRLF file), with '#' starting a comment. Where
// commas_separate, a comma is a blank too (gmt may print "lon,lat").
std::vector<std::string_view> split_fields(std::string_view line, bool commas_separate = false);

// The whole field as a finite number (an optional leading '+' allowed).
// A nan or an infinity is refused: it would pass every range test after it.
bool read_number(std::string_view field, double& value);
// The whole field as a whole number in the type's range (optional '+').
bool read_whole(std::string_view field, long& value);
bool read_whole(std::string_view field, int& value);

// "file:line: message", the form of every error in a text file.
std::string at_line(const std::string& file, int line, const std::string& message);

// Calls f(line, line number from 1) for every line of text; stops at and
// returns the first false. A last line without '\n' is a line; the text
// after a final '\n' is an empty one.
template <class F>
bool each_line(std::string_view text, F f) {
  int n = 0;
  std::size_t pos = 0;
  while (pos <= text.size()) {
    std::size_t nl = text.find('\n', pos);
    std::string_view line = text.substr(pos, nl == std::string_view::npos ? std::string_view::npos : nl - pos);
    if (!f(line, ++n)) return false;
    if (nl == std::string_view::npos) break;
    pos = nl + 1;
  }
  return true;
}

}  // namespace vesko
