#include "pc/key_script.h"

#include <charconv>

#include "pc/keyboard.h"
#include "util/printable.h"

namespace vesko {
namespace {

struct Named {
  std::string_view name;
  int code;
};

// Keys with a character code of their own, and keys that have none (they
// read as 0, as the PC's keyboard service gives them); F1 comes with its
// scan code, as the help key.
constexpr Named named_keys[] = {
    {"esc", 27},  {"enter", 13}, {"bs", 8},   {"del", 127}, {"tab", 9},  {"space", 32},
    {"up", 0},    {"down", 0},   {"left", 0}, {"right", 0}, {"home", 0},
    {"end", 0},   {"f1", key_f1}, {"f2", 0}, {"f3", 0},    {"f4", 0},
    {"f5", 0},    {"f6", 0},     {"f7", 0},   {"f8", 0},    {"f9", 0},
    {"f10", 0},
};

// The script's text as the error shows it: control and non-ASCII bytes as
// \xNN, so that the reason stays one printable line whatever the script
// holds.
std::string shown(std::string_view text) { return printable(text, std::string::npos, std::string::npos); }

}  // namespace

std::string key_script_text(int code) {
  if (code == key_f1) return "{f1}";
  code &= 0xff;
  for (const Named& n : named_keys)
    if (n.code == code) return "{" + std::string(n.name) + "}";
  if (code == '{') return "{{";
  if (code > 32 && code < 127) return std::string(1, static_cast<char>(code));
  return "{code " + std::to_string(code) + "}";
}

bool parse_key_script(std::string_view text, std::vector<KeyToken>& out, std::string& error, bool show_text) {
  out.clear();
  // The bad part as the error names it, when the text may be shown.
  auto quoted = [show_text](std::string_view part) { return show_text ? " '" + shown(part) + "'" : std::string(); };
  std::size_t i = 0;
  while (i < text.size()) {
    char c = text[i];
    if (c != '{') {
      out.push_back({KeyToken::key, static_cast<unsigned char>(c), 0, {}});
      ++i;
      continue;
    }
    if (i + 1 < text.size() && text[i + 1] == '{') {
      out.push_back({KeyToken::key, '{', 0, {}});
      i += 2;
      continue;
    }
    std::size_t close = text.find('}', i + 1);
    if (close == std::string_view::npos) {
      error = "unterminated '{' at position " + std::to_string(i + 1);
      return false;
    }
    std::string_view body = text.substr(i + 1, close - i - 1);
    std::size_t at = i + 1;
    i = close + 1;
    bool found = false;
    for (const Named& n : named_keys) {
      if (body == n.name) {
        out.push_back({KeyToken::key, n.code, 0, {}});
        found = true;
        break;
      }
    }
    if (found) continue;
    if (body.starts_with("wait ")) {
      std::string_view num = body.substr(5);
      long n = 0;
      auto [end, ec] = std::from_chars(num.data(), num.data() + num.size(), n);
      if (ec != std::errc() || end != num.data() + num.size() || n < 0) {
        error = "bad wait count" + quoted(num) + " at position " + std::to_string(at);
        return false;
      }
      if (n > 0) out.push_back({KeyToken::wait, 0, n, {}});
      continue;
    }
    if (body.starts_with("code ")) {
      std::string_view num = body.substr(5);
      int n = 0;
      auto [end, ec] = std::from_chars(num.data(), num.data() + num.size(), n);
      if (ec != std::errc() || end != num.data() + num.size() || n < 0 || n > 255) {
        error = "bad key code" + quoted(num) + " at position " + std::to_string(at);
        return false;
      }
      out.push_back({KeyToken::key, n, 0, {}});
      continue;
    }
    if (body.starts_with("shot ") && body.size() > 5) {
      out.push_back({KeyToken::shot, 0, 0, std::string(body.substr(5))});
      continue;
    }
    error = "unknown key name" + (show_text ? " '{" + shown(body) + "}'" : std::string()) + " at position " +
            std::to_string(at);
    return false;
  }
  return true;
}

}  // namespace vesko
