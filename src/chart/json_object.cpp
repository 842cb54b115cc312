#include "chart/json_object.h"

#include <cctype>
#include <cmath>
#include <cstdio>

#include "util/number_text.h"

namespace vesko {
namespace {

// A cursor over the input; every reader leaves it after what it read, or
// fails with the reason in problem.
class Reader {
 public:
  Reader(std::string_view in, std::string& problem) : in_(in), problem_(problem) {}

  bool fail(const char* why) {
    problem_ = std::string(why) + " at byte " + std::to_string(at_);
    return false;
  }
  void blanks() {
    while (at_ < in_.size() && (in_[at_] == ' ' || in_[at_] == '\t' || in_[at_] == '\n' || in_[at_] == '\r')) ++at_;
  }
  bool done() const { return at_ == in_.size(); }
  char peek() const { return at_ < in_.size() ? in_[at_] : '\0'; }
  bool take(char c) {
    if (peek() != c || done()) return false;
    ++at_;
    return true;
  }
  bool word(std::string_view w) {
    if (in_.substr(at_, w.size()) != w) return false;
    at_ += w.size();
    return true;
  }

  bool string(std::string& out) {
    if (!take('"')) return fail("a string was expected");
    out.clear();
    for (;;) {
      if (done()) return fail("a string does not end");
      const unsigned char c = static_cast<unsigned char>(in_[at_++]);
      if (c == '"') return true;
      if (c < 0x20) return fail("a control character in a string");
      if (c >= 0x80) return fail("a byte that is not ASCII");
      if (c != '\\') {
        out += static_cast<char>(c);
        continue;
      }
      if (done()) return fail("a string does not end");
      const char e = in_[at_++];
      switch (e) {
        case '"': out += '"'; break;
        case '\\': out += '\\'; break;
        case '/': out += '/'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'u': {
          unsigned v = 0;
          for (int i = 0; i < 4; ++i) {
            const char h = peek();
            if (done() || !std::isxdigit(static_cast<unsigned char>(h))) return fail("a bad \\u escape");
            v = v * 16 + static_cast<unsigned>(h <= '9' ? h - '0' : (h | 0x20) - 'a' + 10);
            ++at_;
          }
          if (v >= 0x80) return fail("a \\u escape that is not ASCII");
          out += static_cast<char>(v);
          break;
        }
        default: return fail("a bad escape");
      }
    }
  }

  // RFC 8259's number: -?(0|[1-9][0-9]*)(.[0-9]+)?([eE][+-]?[0-9]+)?
  bool number(double& v) {
    const std::size_t start = at_;
    auto digits = [&] {
      const std::size_t from = at_;
      while (peek() >= '0' && peek() <= '9' && !done()) ++at_;
      return at_ > from;
    };
    take('-');
    if (take('0')) {
      if (peek() >= '0' && peek() <= '9') return fail("a number with a leading zero");
    } else if (!digits()) {
      return fail("a value was expected");
    }
    if (take('.') && !digits()) return fail("a number without digits after its point");
    if (peek() == 'e' || peek() == 'E') {
      ++at_;
      if (!take('+')) take('-');
      if (!digits()) return fail("a number without digits in its exponent");
    }
    const auto r = number_from_chars(in_.data() + start, in_.data() + at_, v);
    if (r.ec != std::errc() || r.ptr != in_.data() + at_ || !std::isfinite(v)) return fail("a number out of range");
    return true;
  }

  bool value(JsonValue& v, std::size_t max_list) {
    const char c = peek();
    if (c == '"') {
      v.kind = JsonValue::text;
      return string(v.string);
    }
    if (word("true") || word("false")) {
      v.kind = JsonValue::boolean;
      v.flag = c == 't';
      return true;
    }
    if (c == '[') {
      ++at_;
      v.kind = JsonValue::numbers;
      blanks();
      if (take(']')) return true;
      for (;;) {
        if (v.list.size() == max_list) return fail("a list too long");
        blanks();
        double x = 0;
        if (!number(x)) return false;
        v.list.push_back(x);
        blanks();
        if (take(']')) return true;
        if (!take(',')) return fail("',' or ']' was expected");
      }
    }
    v.kind = JsonValue::number;
    return number(v.value);
  }

 private:
  std::string_view in_;
  std::string& problem_;
  std::size_t at_ = 0;
};

}  // namespace

bool read_json_object(std::string_view in, JsonObject& out, std::string& problem, std::size_t max_list) {
  Reader r(in, problem);
  JsonObject object;
  r.blanks();
  if (!r.take('{')) return r.fail("an object was expected");
  r.blanks();
  if (!r.take('}')) {
    for (;;) {
      r.blanks();
      std::string key;
      if (!r.string(key)) return false;
      r.blanks();
      if (!r.take(':')) return r.fail("':' was expected");
      r.blanks();
      JsonValue v;
      if (!r.value(v, max_list)) return false;
      if (!object.emplace(std::move(key), std::move(v)).second) return r.fail("a key given twice");
      r.blanks();
      if (r.take('}')) break;
      if (!r.take(',')) return r.fail("',' or '}' was expected");
    }
  }
  r.blanks();
  if (!r.done()) return r.fail("something after the object");
  out = std::move(object);
  return true;
}

std::string json_quoted(std::string_view text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c < 0x20 || c == 0x7f) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", c);
      out += buf;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

std::string json_number(double v) {
  char buf[32];
  const auto r = shortest_to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

}  // namespace vesko
