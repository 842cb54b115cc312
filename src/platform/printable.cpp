#include "platform/printable.h"

namespace vesko {

std::string printable(std::string_view text, std::size_t limit) {
  static constexpr char hex[] = "0123456789abcdef";
  std::string shown;
  shown.reserve(text.size());
  for (char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (c < 0x20 || c >= 0x7f) {
      shown += "\\x";
      shown += hex[c >> 4];
      shown += hex[c & 15];
    } else {
      shown += ch;
    }
  }
  if (limit == std::string::npos || limit < 8 || shown.size() <= limit) return shown;
  std::size_t head = limit / 3 * 2;
  std::size_t tail_start = shown.size() - (limit - head - 3);
  // Neither cut may split an \xNN: an escape that starts up to three
  // characters before a cut goes whole to the side it starts on (head) or
  // is left out (tail).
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

}  // namespace vesko
