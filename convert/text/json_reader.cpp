/*
 * Builds a tree of JsonValue from JSON text in one forward pass, by recursive descent, and then
 * answers typed reads of that tree. Parser's methods share one cursor: parse_value picks the kind
 * from the first character, and containers call it again through parse_sequence. Faults leave by
 * exception, so a half-built tree never reaches the caller. The accessors check the stored type
 * before they hand out a field, and the lookups are built on those checked accessors.
 */
#include "convert/text/json_reader.h"

#include <charconv>

#include "convert/text/encoding.h"

namespace mxd {

class JsonValue::Parser {
 public:
  // Keeps a view, not a copy, so the text must outlive the parser. The parsed strings are copies
  // and do not depend on it.
  explicit Parser(std::string_view text) : text_(text) {}

  JsonValue document() {
    JsonValue value = parse_value(0);
    skip_space();
    if (at_ != text_.size()) fault("text after the value");
    return value;
  }

 private:
  [[noreturn]] void fault(const char* what) const {
    throw JsonError(std::string("JSON: ") + what + " at offset " + std::to_string(at_));
  }
  void skip_space() {
    while (at_ < text_.size() && (text_[at_] == ' ' || text_[at_] == '\n' || text_[at_] == '\r' || text_[at_] == '\t'))
      ++at_;
  }
  // Skips white space and then guarantees a character under the cursor, so callers may read it
  // without a bounds check. Empty input ends here, at offset 0.
  char peek() {
    skip_space();
    if (at_ == text_.size()) fault("unexpected end");
    return text_[at_];
  }
  void expect(char c) {
    if (peek() != c) fault("unexpected character");
    ++at_;
  }
  // Compares at the cursor without skipping space. It moves only on a match, so alternatives can
  // be tried in turn. What follows the word is not checked here: in "nullx" the x is left for the
  // caller to reject.
  bool take_word(std::string_view word) {
    if (text_.substr(at_, word.size()) != word) return false;
    at_ += word.size();
    return true;
  }
  bool digit_at(std::size_t i) const { return i < text_.size() && text_[i] >= '0' && text_[i] <= '9'; }

  // The entries between the opening bracket under the cursor and `close`.
  template <class ParseEntry>
  void parse_sequence(char close, std::size_t depth, ParseEntry parse_entry) {
    // The outermost container has depth 0, so 512 nested levels pass and the 513th faults.
    if (depth >= max_depth) fault("containers nested too deep");
    ++at_;
    // Only an empty container may close here. After a comma an entry must follow, so "[1,]" faults
    // inside parse_entry.
    if (peek() == close) {
      ++at_;
      return;
    }
    for (;;) {
      parse_entry();
      if (peek() != ',') break;
      ++at_;
    }
    expect(close);
  }

  JsonValue parse_value(std::size_t depth) {
    JsonValue v;
    const char c = peek();
    if (c == '{') {
      v.type_ = Type::kObject;
      parse_sequence('}', depth, [&] {
        if (peek() != '"') fault("expected a key");
        std::string key = parse_string();
        expect(':');
        // Duplicate keys are all kept, in order.
        v.object_.emplace_back(std::move(key), parse_value(depth + 1));
      });
      return v;
    }
    if (c == '[') {
      v.type_ = Type::kArray;
      parse_sequence(']', depth, [&] { v.array_.push_back(parse_value(depth + 1)); });
      return v;
    }
    if (c == '"') {
      v.type_ = Type::kString;
      v.string_ = parse_string();
      return v;
    }
    if (take_word("null")) return v;
    const bool is_true = take_word("true");
    if (is_true || take_word("false")) {
      v.type_ = Type::kBool;
      v.boolean_ = is_true;
      return v;
    }
    // Whatever starts no other kind is tried as a number, so a stray character ends as "expected a
    // value".
    v.type_ = Type::kNumber;
    v.number_ = parse_number();
    return v;
  }

  // -?(0|[1-9][0-9]*)(.[0-9]+)?([eE][+-]?[0-9]+)?, as JSON has it: no
  // "+1", ".5", "1.", hexadecimal, "nan" or "inf".
  double parse_number() {
    const std::size_t start = at_;
    // Scans ahead with i and leaves at_ at the start, so each fault below names the offset where
    // the number begins.
    std::size_t i = at_;
    if (i < text_.size() && text_[i] == '-') ++i;
    if (!digit_at(i)) fault("expected a value");
    // A leading zero ends the whole part: in "01" the 1 is left over and faults in the caller.
    if (text_[i] == '0') {
      ++i;
    } else {
      while (digit_at(i)) ++i;
    }
    if (i < text_.size() && text_[i] == '.') {
      if (!digit_at(++i)) fault("a number without digits after its point");
      while (digit_at(i)) ++i;
    }
    if (i < text_.size() && (text_[i] == 'e' || text_[i] == 'E')) {
      ++i;
      if (i < text_.size() && (text_[i] == '+' || text_[i] == '-')) ++i;
      if (!digit_at(i)) fault("a number without digits in its exponent");
      while (digit_at(i)) ++i;
    }
    double value = 0;
    // The scan above has already fixed the extent, because from_chars alone would also take forms
    // such as "inf". A value like 1e400 fits the grammar but not a double, and faults.
    const std::from_chars_result r = std::from_chars(text_.data() + start, text_.data() + i, value);
    if (r.ec != std::errc() || r.ptr != text_.data() + i) fault("a number out of range");
    at_ = i;
    return value;
  }

  char32_t hex4() {
    char32_t cp = 0;
    // The cursor moves with each digit, so a fault names the offending one.
    for (int k = 0; k < 4; ++k, ++at_) {
      if (at_ >= text_.size()) fault("unexpected end");
      const int d = hex_digit_value(text_[at_]);
      if (d < 0) fault("bad \\u escape");
      cp = cp << 4 | static_cast<char32_t>(d);
    }
    return cp;
  }

  // \uXXXX, with a surrogate pair taken together; a lone surrogate is a fault.
  char32_t escaped_code_point() {
    const char32_t cp = hex4();
    if (cp >= 0xDC00 && cp <= 0xDFFF) fault("a lone surrogate in a \\u escape");
    if (cp < 0xD800 || cp > 0xDBFF) return cp;
    if (!take_word("\\u")) fault("a lone surrogate in a \\u escape");
    const char32_t low = hex4();
    if (low < 0xDC00 || low > 0xDFFF) fault("a lone surrogate in a \\u escape");
    // Each half carries ten bits: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
    return 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
  }

  std::string parse_string() {
    expect('"');
    std::string out;
    while (at_ < text_.size() && text_[at_] != '"') {
      const char c = text_[at_++];
      // Without the cast, bytes of 0x80 and above would be negative where char is signed, and
      // UTF-8 text would be refused.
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
        case 'u': append_utf8(out, escaped_code_point()); break;
        default: fault("bad escape");
      }
    }
    // The loop stops at a quote or at the end of the text; the latter faults here as an
    // unterminated string.
    expect('"');
    return out;
  }

  std::string_view text_;
  std::size_t at_ = 0;
};

JsonValue JsonValue::parse(std::string_view text) { return Parser(text).document(); }

namespace {
[[noreturn]] void wrong(const char* what) { throw JsonError(std::string("JSON value is not ") + what); }
}  // namespace

bool JsonValue::boolean() const {
  if (type_ != Type::kBool) wrong("a boolean");
  return boolean_;
}
double JsonValue::number() const {
  if (type_ != Type::kNumber) wrong("a number");
  return number_;
}
const std::string& JsonValue::string() const {
  if (type_ != Type::kString) wrong("a string");
  return string_;
}
const std::vector<JsonValue>& JsonValue::array() const {
  if (type_ != Type::kArray) wrong("an array");
  return array_;
}
const JsonValue& JsonValue::operator[](std::size_t index) const {
  // array() runs first, so a value of another kind reports its type and not a bad index.
  if (index >= array().size()) throw JsonError("JSON array index " + std::to_string(index) + " out of range");
  return array_[index];
}
const std::vector<std::pair<std::string, JsonValue>>& JsonValue::object() const {
  if (type_ != Type::kObject) wrong("an object");
  return object_;
}
bool JsonValue::has(std::string_view key) const {
  for (const auto& [k, v] : object())
    if (k == key) return true;
  return false;
}
// Linear search that returns the first match: for {"a":1,"a":2} it gives 1, while keys() lists "a"
// twice. The reference points into this value and lives no longer than it.
const JsonValue& JsonValue::operator[](std::string_view key) const {
  for (const auto& [k, v] : object())
    if (k == key) return v;
  throw JsonError("JSON object has no key " + std::string(key));
}
std::vector<std::string> JsonValue::keys() const {
  std::vector<std::string> out;
  for (const auto& [k, v] : object()) out.push_back(k);
  return out;
}
// Throws at the first element that is not a number, so no partial list is returned.
std::vector<double> JsonValue::numbers() const {
  std::vector<double> out;
  for (const JsonValue& v : array()) out.push_back(v.number());
  return out;
}

}  // namespace mxd
