#pragma once
// Error lines that stay one short line on any terminal.

#include <cstddef>
#include <string>
#include <string_view>

namespace vesko {

// text with every control byte, DEL and non-ASCII byte shown as \xNN. A
// word (a run without blanks: an argument, a path) longer than word_limit
// characters loses its middle to "...", and so does the whole line beyond
// line_limit, so that both the start (what it is about) and the end (why)
// stay in view.
std::string printable(std::string_view text, std::size_t word_limit = 100, std::size_t line_limit = 1000);

}  // namespace vesko
