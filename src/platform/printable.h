#pragma once
// Error lines that stay one short line on any terminal.

#include <cstddef>
#include <string>
#include <string_view>

namespace vesko {

// text with every control byte, DEL and non-ASCII byte shown as \xNN; when
// that is longer than limit characters, its middle is cut out and "..."
// stands in its place, so that both the start (what the line is about) and
// the end (why) stay in view.
std::string printable(std::string_view text, std::size_t limit = 240);

}  // namespace vesko
