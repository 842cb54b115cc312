#pragma once
// Key scripts: a text of key strokes and waits that drives a run, typed by
// --keys or read by --keys-file.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vesko {

// The largest key script file read; a larger one is refused (each key
// takes some 60 bytes of memory once read).
inline constexpr std::size_t max_key_script_bytes = std::size_t{4} << 20;

struct KeyToken {
  enum Kind { key, wait, shot } kind = key;
  int code = 0;      // key: character code 0 .. 255 (0: a key without one), or key_f1
  long count = 0;    // wait: number of key tests that find no key
  std::string file;  // shot: PNG to write of the visible page
};

// Parses a key script. On a malformed one returns false and puts a one-line
// reason in error: where, and the bad part itself only with show_text (a
// script typed on the command line; a file's content is never echoed).
bool parse_key_script(std::string_view text, std::vector<KeyToken>& out, std::string& error, bool show_text = true);

// The script text of one key stroke of character code 0 .. 255 or key_f1,
// which parses back to that code: a key name where there is one (0 is the first
// key without a character code), the character itself where it is printable
// ASCII, {code N} for the rest (control codes and Latin-1), so that the text
// is plain ASCII and survives any editor.
std::string key_script_text(int code);

// Consumes a parsed script with the keyboard semantics of the program: a key
// test passes over one unit of a wait; a read skips waits. Shots are handed
// to on_shot as soon as the cursor reaches them.
class KeyScript {
 public:
  KeyScript() = default;
  explicit KeyScript(std::vector<KeyToken> tokens) : tokens_(std::move(tokens)) {}

  template <typename ShotFn>
  void run_shots(ShotFn&& on_shot) {
    while (pos_ < tokens_.size() && tokens_[pos_].kind == KeyToken::shot) {
      on_shot(tokens_[pos_].file);
      ++pos_;
    }
  }
  bool used_up() const { return pos_ >= tokens_.size(); }
  // After run_shots: what a key test sees. Returns true if a key waits;
  // false if a wait unit was consumed.
  bool test() {
    if (used_up()) return false;
    KeyToken& t = tokens_[pos_];
    if (t.kind == KeyToken::key) return true;
    if (t.count <= used_wait_ + 1) {
      used_wait_ = 0;
      ++pos_;
    } else {
      ++used_wait_;
    }
    return false;
  }
  // The key test of a host that types this script: the shots on the way
  // are run, then the answer of test(); nothing once the script is used up.
  template <typename ShotFn>
  std::optional<bool> typed_test(ShotFn&& on_shot) {
    run_shots(on_shot);
    if (used_up()) return std::nullopt;
    return test();
  }
  // After run_shots with the cursor on a key or wait: skip waits (and shots
  // between them) to the next key. Returns -1 if none is left.
  template <typename ShotFn>
  int read(ShotFn&& on_shot) {
    for (;;) {
      run_shots(on_shot);
      if (used_up()) return -1;
      KeyToken& t = tokens_[pos_];
      ++pos_;
      used_wait_ = 0;
      if (t.kind == KeyToken::key) return t.code;
    }
  }

 private:
  std::vector<KeyToken> tokens_;
  std::size_t pos_ = 0;
  long used_wait_ = 0;
};

}  // namespace vesko
