#include "util/printable.h"

namespace vesko {
namespace {

// shown without its middle when longer than limit. Neither cut splits an
// \xNN: an escape that starts up to three characters before a cut goes whole
// to the side it starts on (head) or is left out (tail).
std::string cut_middle(const std::string& shown, std::size_t limit) {
  if (limit == std::string::npos || limit < 8 || shown.size() <= limit) return shown;
  std::size_t head = limit / 3 * 2;
  std::size_t tail_start = shown.size() - (limit - head - 3);
  for (std::size_t k = 1; k <= 3; ++k)
    if (shown.compare(head - k, 2, "\\x") == 0) {
      head -= k;
      break;
    }
  for (std::size_t k = 1; k <= 3; ++k)
    if (shown.compare(tail_start - k, 2, "\\x") == 0) {
      tail_start += 4 - k;
      break;
    }
  return shown.substr(0, head) + "..." + shown.substr(tail_start);
}

}  // namespace

std::string printable(std::string_view text, std::size_t word_limit, std::size_t line_limit) {
  static constexpr char hex[] = "0123456789abcdef";
  std::string line, word;
  auto end_word = [&] {
    line += cut_middle(word, word_limit);
    word.clear();
  };
  for (char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (c == ' ') {
      end_word();
      line += ' ';
    } else if (c < 0x20 || c >= 0x7f) {
      word += "\\x";
      word += hex[c >> 4];
      word += hex[c & 15];
    } else {
      word += ch;
    }
  }
  end_word();
  return cut_middle(line, line_limit);
}

}  // namespace vesko
