#pragma once
// What must hold for any key script and any order of key tests and reads.
// The fuzz target aborts on the first broken rule; the regression test
// replays every stored input through the same rules.
//
// An input is the script, optionally followed by a 0 byte and a list of
// operations, one byte each (the last 0 byte divides, so a script may hold
// 0 bytes too):
//   b % 4 == 0  a key test as the hosts make it: shots, then used up or test
//   b % 4 == 1  a read
//   b % 4 == 2  shots only
//   b % 4 == 3  b / 4 key tests in a row (to walk through longer waits)
// Without operations the script is driven as the main loop drives it: a key
// test each pass, a read when it finds a key. Either way the rest of the
// script is read out at the end.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "pc/key_script.h"
#include "pc/keyboard.h"

namespace vesko::fuzz {

// The keyboard the script stands for, kept in a form of its own: the
// cursor and how many key tests the current wait still holds.
class ScriptModel {
 public:
  explicit ScriptModel(const std::vector<KeyToken>& t) : t_(t) {}

  void shots(std::vector<std::string>& out) {
    while (i_ < t_.size() && t_[i_].kind == KeyToken::shot) out.push_back(t_[i_++].file);
  }
  bool used_up() const { return i_ >= t_.size(); }
  bool test() {
    if (used_up()) return false;
    if (t_[i_].kind == KeyToken::key) return true;
    if (left_ == 0) left_ = t_[i_].count;
    if (--left_ == 0) ++i_;
    return false;
  }
  int read(std::vector<std::string>& out) {
    left_ = 0;
    for (;;) {
      shots(out);
      if (used_up()) return -1;
      const KeyToken& k = t_[i_++];
      if (k.kind == KeyToken::key) return k.code;
    }
  }

 private:
  const std::vector<KeyToken>& t_;
  std::size_t i_ = 0;
  long left_ = 0;
};

// The script text that parses to tokens: each key as its own character
// ('{' doubled), F1 by its name, waits and shots in braces.
inline std::string script_text(const std::vector<KeyToken>& tokens) {
  std::string s;
  for (const KeyToken& t : tokens) {
    if (t.kind == KeyToken::key && t.code == key_f1) {
      s += "{f1}";
    } else if (t.kind == KeyToken::key) {
      s += static_cast<char>(t.code);
      if (t.code == '{') s += '{';
    } else if (t.kind == KeyToken::wait) {
      s += "{wait " + std::to_string(t.count) + "}";
    } else {
      s += "{shot " + t.file + "}";
    }
  }
  return s;
}

// The script as a voyage recording writes it: each key by key_script_text.
inline std::string recorded_keys(const std::vector<KeyToken>& tokens) {
  std::string s;
  for (const KeyToken& t : tokens) {
    if (t.kind == KeyToken::key)
      s += key_script_text(t.code);
    else if (t.kind == KeyToken::wait)
      s += "{wait " + std::to_string(t.count) + "}";
    else
      s += "{shot " + t.file + "}";
  }
  return s;
}

inline bool same_tokens(const std::vector<KeyToken>& a, const std::vector<KeyToken>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (a[i].kind != b[i].kind || a[i].code != b[i].code || a[i].count != b[i].count || a[i].file != b[i].file)
      return false;
  return true;
}

// "" when every rule holds, else the first rule broken.
inline std::string check_key_script(const std::uint8_t* data, std::size_t size) {
  const std::string_view all(reinterpret_cast<const char*>(data), size);
  const std::size_t cut = all.rfind('\0');
  const std::string_view text = cut == std::string_view::npos ? all : all.substr(0, cut);
  const std::string_view ops = cut == std::string_view::npos ? std::string_view() : all.substr(cut + 1);

  std::vector<KeyToken> tokens;
  std::string error;
  if (!parse_key_script(text, tokens, error)) {
    if (error.empty()) return "refused without a reason";
    if (error.find_first_of("\n\r") != std::string::npos) return "the reason is more than one line: " + error;
    return {};
  }

  std::vector<int> keys;
  std::vector<std::string> files;
  for (const KeyToken& t : tokens) {
    switch (t.kind) {
      case KeyToken::key:
        if ((t.code < 0 || t.code > 255) && t.code != key_f1) return "a key with code " + std::to_string(t.code);
        keys.push_back(t.code);
        break;
      case KeyToken::wait:
        if (t.count < 1) return "a wait of " + std::to_string(t.count) + " key tests";
        break;
      case KeyToken::shot:
        if (t.file.empty() || t.file.find('}') != std::string::npos) return "a shot to '" + t.file + "'";
        files.push_back(t.file);
        break;
    }
  }
  std::vector<KeyToken> again;
  if (!parse_key_script(script_text(tokens), again, error) || !same_tokens(tokens, again))
    return "the script written out again does not read back the same";
  if (!parse_key_script(recorded_keys(tokens), again, error) || !same_tokens(tokens, again))
    return "the script written out as a recording writes it does not read back the same";

  KeyScript script(tokens);
  ScriptModel model(tokens);
  std::vector<int> read;  // every key the reads returned, in order
  std::vector<std::string> shot, model_shot;
  auto on_shot = [&shot](const std::string& f) { shot.push_back(f); };

  // One key test as the hosts make it; false when the script is used up.
  std::string problem;
  auto key_test = [&](bool& waiting) {
    script.run_shots(on_shot);
    model.shots(model_shot);
    if (script.used_up() != model.used_up()) {
      problem = "used up after shots: " + std::to_string(script.used_up());
      return false;
    }
    if (script.used_up()) return false;
    waiting = script.test();
    if (waiting != model.test()) problem = "a key test found " + std::string(waiting ? "a key" : "none");
    return problem.empty();
  };
  auto key_read = [&] {
    const int got = script.read(on_shot);
    if (got != model.read(model_shot)) problem = "a read gave " + std::to_string(got);
    if (got >= 0) read.push_back(got);
    return got;
  };

  if (ops.empty()) {
    for (int pass = 0; pass < 1000; ++pass) {
      bool waiting = false;
      if (!key_test(waiting)) break;
      if (waiting) key_read();
      if (!problem.empty()) break;
    }
  } else {
    for (const char c : ops) {
      const auto b = static_cast<unsigned char>(c);
      bool waiting = false;
      switch (b % 4) {
        case 0: key_test(waiting); break;
        case 1: key_read(); break;
        case 2:
          script.run_shots(on_shot);
          model.shots(model_shot);
          break;
        case 3:
          for (int n = 0; n < b / 4 && key_test(waiting); ++n) {
          }
          break;
      }
      if (!problem.empty()) break;
      if (shot != model_shot) return "the shots came out as others than the script's";
      if (script.used_up() != model.used_up()) return "used up: " + std::to_string(script.used_up());
    }
  }
  if (!problem.empty()) return problem;
  if (shot != model_shot) return "the shots came out as others than the script's";

  // Whatever came before, reading out the rest gives every key not read yet
  // and every shot not written yet, each once and in order; then nothing.
  while (key_read() >= 0) {
  }
  if (!problem.empty()) return problem;
  if (!script.used_up()) return "read out, the script is not used up";
  if (script.read(on_shot) != -1) return "a used-up script gave a key";
  if (script.test()) return "a used-up script has a key waiting";
  if (shot != files) return "not every shot was written once, in order";
  // Key tests never take a key, so the reads see them all.
  if (read != keys) return "the reads did not give every key of the script once, in order";
  return {};
}

}  // namespace vesko::fuzz
