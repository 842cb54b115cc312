#pragma once
// The PC's keyboard buffer: the strokes typed and not yet read, fifteen at
// the most; what is typed beyond is lost, as on the PC.

#include <cstddef>
#include <deque>
#include <optional>

namespace vesko {

class KeyBuffer {
 public:
  static constexpr std::size_t size = 15;

  // A stroke: its character code 0 .. 255, key_f1 for F1, 0 for another key
  // without a character.
  void push(int code) {
    if (strokes_.size() < size) strokes_.push_back(code);
  }
  bool waiting() const { return !strokes_.empty(); }
  std::optional<int> take() {
    if (strokes_.empty()) return std::nullopt;
    const int code = strokes_.front();
    strokes_.pop_front();
    return code;
  }
  std::size_t buffered() const { return strokes_.size(); }

 private:
  std::deque<int> strokes_;
};

}  // namespace vesko
