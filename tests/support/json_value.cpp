/*
 * Parses one JSON text into a tree of values and reads that tree back through accessors that check
 * the type. Parsing is recursive descent over a single cursor: a temporary parser takes one value,
 * pulling in the values nested in it, and then requires the end of the text. Malformed text throws
 * std::runtime_error with the cursor's offset, while asking a value for the wrong type, index or
 * key throws std::logic_error.
 */
#include "json_value.h"

#include <cstdlib>
#include <stdexcept>

namespace mxdtest {

// Holds only a view, so the caller's bytes must stay alive while it runs; strings are copied into
// the values.
class Json::Parser {
 public:
  explicit Parser(std::string_view text) : text_(text) {}

  Json document() {
    Json value = parse_value();
    skip_space();
    if (at_ != text_.size()) fault("text after the value");
    return value;
  }

 private:
  [[noreturn]] void fault(const char* what) const {
    throw std::runtime_error(std::string("JSON: ") + what + " at offset " + std::to_string(at_));
  }
  void skip_space() {
    while (at_ < text_.size() && (text_[at_] == ' ' || text_[at_] == '\n' || text_[at_] == '\r' || text_[at_] == '\t'))
      ++at_;
  }
  // Moves past blanks first and throws at the end of the text, so callers may use the character
  // under the cursor without a bounds check.
  char peek() {
    skip_space();
    if (at_ == text_.size()) fault("unexpected end");
    return text_[at_];
  }
  void expect(char c) {
    if (peek() != c) fault("unexpected character");
    ++at_;
  }
  bool take_word(std::string_view word) {
    if (text_.substr(at_, word.size()) != word) return false;
    at_ += word.size();
    return true;
  }

  // The entries between the opening bracket under the cursor and `close`.
  template <class ParseEntry>
  void parse_sequence(char close, ParseEntry parse_entry) {
    // The caller has already peeked at the opening bracket, so it is stepped over unchecked.
    ++at_;
    if (peek() == close) {
      ++at_;
      return;
    }
    // After a comma another entry must follow: in `[1,]` the entry parser meets the closing
    // bracket and faults.
    for (;;) {
      parse_entry();
      if (peek() != ',') break;
      ++at_;
    }
    expect(close);
  }

  Json parse_value() {
    Json v;
    const char c = peek();
    if (c == '{') {
      v.type_ = Type::kObject;
      parse_sequence('}', [&] {
        if (peek() != '"') fault("expected a key");
        std::string key = parse_string();
        expect(':');
        // Repeated keys are all kept, in the order of the text; lookup by key finds the first.
        v.object_.emplace_back(std::move(key), parse_value());
      });
      return v;
    }
    if (c == '[') {
      v.type_ = Type::kArray;
      parse_sequence(']', [&] { v.array_.push_back(parse_value()); });
      return v;
    }
    if (c == '"') {
      v.type_ = Type::kString;
      v.string_ = parse_string();
      return v;
    }
    if (take_word("null")) return v;
    if (take_word("true") || take_word("false")) {
      v.type_ = Type::kBool;
      // The cursor is already past the word, so its last four characters decide: `true` matches,
      // `false` gives `alse`.
      v.boolean_ = text_.substr(at_ - 4, 4) == "true";
      return v;
    }
    // strtod needs a terminating null, which a view does not promise, hence the copy of at most 64
    // characters.
    const std::string rest(text_.substr(at_, 64));
    char* end = nullptr;
    v.number_ = std::strtod(rest.c_str(), &end);
    if (end == rest.c_str()) fault("expected a value");
    v.type_ = Type::kNumber;
    at_ += static_cast<std::size_t>(end - rest.c_str());
    return v;
  }

  // Three bytes are enough up to 0xFFFF: 0xE9 becomes C3 A9, and 0x20AC becomes E2 82 AC.
  static void append_utf8(std::string& out, unsigned long cp) {
    if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (cp < 0x800) {
      out += static_cast<char>(0xC0 | (cp >> 6));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      out += static_cast<char>(0xE0 | (cp >> 12));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    }
  }

  std::string parse_string() {
    expect('"');
    std::string out;
    // Reads characters directly, not through peek, which would drop the blanks inside the string.
    while (at_ < text_.size() && text_[at_] != '"') {
      const char c = text_[at_++];
      if (static_cast<unsigned char>(c) < 0x20) fault("control character in a string");
      if (c != '\\') {
        out += c;
        continue;
      }
      if (at_ == text_.size()) fault("unexpected end");
      const char e = text_[at_++];
      switch (e) {
        case '"': case '\\': case '/': out += e; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'u': {
          const std::string hex(text_.substr(at_, 4));
          char* end = nullptr;
          const unsigned long cp = std::strtoul(hex.c_str(), &end, 16);
          // Near the end of the text substr gives fewer than four characters, so the length is
          // tested as well as where the conversion stopped.
          if (hex.size() != 4 || end != hex.c_str() + 4) fault("bad \\u escape");
          at_ += 4;
          append_utf8(out, cp);  // the tool writes no surrogate pairs
          break;
        }
        default: fault("bad escape");
      }
    }
    // The loop ends at a quote or at the end of the text; in the second case this faults.
    expect('"');
    return out;
  }

  std::string_view text_;
  std::size_t at_ = 0;
};

Json Json::parse(std::string_view text) { return Parser(text).document(); }

namespace {
[[noreturn]] void wrong(const char* what) { throw std::logic_error(std::string("JSON value is not ") + what); }
}  // namespace

bool Json::boolean() const {
  if (type_ != Type::kBool) wrong("a boolean");
  return boolean_;
}
double Json::number() const {
  if (type_ != Type::kNumber) wrong("a number");
  return number_;
}
const std::string& Json::string() const {
  if (type_ != Type::kString) wrong("a string");
  return string_;
}
const std::vector<Json>& Json::array() const {
  if (type_ != Type::kArray) wrong("an array");
  return array_;
}
const Json& Json::operator[](std::size_t index) const {
  // array() throws for another type before its size is compared.
  if (index >= array().size()) throw std::logic_error("JSON array index " + std::to_string(index) + " out of range");
  return array_[index];
}
const std::vector<std::pair<std::string, Json>>& Json::object() const {
  if (type_ != Type::kObject) wrong("an object");
  return object_;
}
bool Json::has(std::string_view key) const {
  for (const auto& [k, v] : object())
    if (k == key) return true;
  return false;
}
const Json& Json::operator[](std::string_view key) const {
  for (const auto& [k, v] : object())
    if (k == key) return v;
  throw std::logic_error("JSON object has no key " + std::string(key));
}
std::vector<std::string> Json::keys() const {
  std::vector<std::string> out;
  for (const auto& [k, v] : object()) out.push_back(k);
  return out;
}
std::vector<double> Json::numbers() const {
  std::vector<double> out;
  for (const Json& v : array()) out.push_back(v.number());
  return out;
}

}  // namespace mxdtest
