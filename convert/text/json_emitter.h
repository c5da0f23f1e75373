// JSON written as its caller walks its data. The emitter places the
// punctuation: the commas between values, and the line breaks and
// indentation of containers laid out a member a line. The caller says what
// each value is and how each container is laid out; texts are escaped by
// encoding.h and numbers formatted by numbers.h. The hot paths are inline:
// a drawing's JSON is millions of short values.
#pragma once

#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <iosfwd>
#include <string_view>
#include <type_traits>

#include "convert/text/block_writer.h"
#include "convert/text/copy_bytes.h"
#include "convert/text/encoding.h"
#include "convert/text/numbers.h"

namespace mxd {

enum class JsonLayout : bool {
  // Each member on a line of its own, one level deeper than the container's
  // line, and the closing bracket on a line of its own unless it is empty.
  kLines,
  // {"a": 1, "b": [2, 3]}. Everything inside it stays on the line too.
  kOneLine,
};

class JsonEmitter {
 public:
  // A level of kLines indents `indent_bytes` spaces more.
  explicit JsonEmitter(std::ostream& out, std::size_t indent_bytes = 2) : out_(out), indent_bytes_(indent_bytes) {}

  // Every begin is paired with its end, and every key with the value after it.
  void begin_object(JsonLayout layout = JsonLayout::kLines) { open('{', layout); }
  void end_object() { close('}'); }
  void begin_array(JsonLayout layout = JsonLayout::kLines) { open('[', layout); }
  void end_array() { close(']'); }

  // Names are the program's own: plain ASCII with no quote, backslash or
  // control in them, written as they are.
  [[gnu::always_inline]] void key(std::string_view name) {
    if (name.size() > max_word_bytes_) return long_key(name);
    char* const at = reserve(max_word_bytes_ + 4);
    char* p = separator_to(at);
    *p = '"';
    copy_bytes(p + 1, name.data(), name.size());
    p += name.size() + 1;
    std::memcpy(p, "\": ", 3);
    out_.wrote(static_cast<std::size_t>(p + 3 - at));
    separator_bytes_ = 0;
  }

  // A text from the file.
  void string(std::string_view cp1252_text) {
    separator();
    append_json_string(out_, cp1252_text);
  }
  void string_utf8(std::string_view utf8_text) {
    separator();
    append_json_string_utf8(out_, utf8_text);
  }
  // A file name with its bytes kept (encoding.h).
  void file_name(std::string_view name) {
    separator();
    append_json_file_name(out_, name);
  }
  // A string of the program's own, plain as a key is ("curve", "line").
  [[gnu::always_inline]] void word(std::string_view text) {
    if (text.size() > max_word_bytes_) return string(text);
    char* const at = reserve(max_word_bytes_ + 2);
    char* p = separator_to(at);
    *p = '"';
    copy_bytes(p + 1, text.data(), text.size());
    p[text.size() + 1] = '"';
    out_.wrote(static_cast<std::size_t>(p + text.size() + 2 - at));
  }

  template <class T>
  [[gnu::always_inline]] void integer(T value) {
    static_assert(std::is_integral_v<T> && !std::is_same_v<T, bool> && !std::is_same_v<T, char>,
                  "a number, not a character or a truth value");
    constexpr std::size_t max_digits = 24;
    char* const at = reserve(max_digits);
    char* const p = separator_to(at);
    // Most are a status, a colour or a layer: one digit, without a call.
    if (static_cast<std::make_unsigned_t<T>>(value) < 10) {
      *p = static_cast<char>('0' + value);
      return out_.wrote(static_cast<std::size_t>(p + 1 - at));
    }
    out_.wrote(static_cast<std::size_t>(std::to_chars(p, p + max_digits, value).ptr - at));
  }
  // The shortest text that reads back as the same double. NaN and the
  // infinities are no JSON numbers and go as the strings "NaN", "Infinity"
  // and "-Infinity".
  [[gnu::always_inline]] void real(double value) {
    char* const at = reserve(real_text_bytes + 2);
    char* p = separator_to(at);
    if (std::isfinite(value)) {
      p += format_real_to(p, value);
    } else {
      *p = '"';
      p += format_real_to(p + 1, value) + 1;
      *p++ = '"';
    }
    out_.wrote(static_cast<std::size_t>(p - at));
  }
  void boolean(bool value) { literal(value ? std::string_view("true") : std::string_view("false")); }
  void null() { literal("null"); }

  // The line break that ends the document, and all of it handed to the stream.
  void finish() {
    out_ << '\n';
    out_.flush();
  }

 private:
  // Every separator is a piece of these: ", " or a comma, a line break and
  // the indentation, or the line break alone. One fixed-size copy writes
  // any up to 16 bytes, seven levels of two spaces; deeper ones (compounds
  // nested in compounds) take the long way.
  static constexpr std::size_t max_separator_bytes_ = 16;
  static constexpr char comma_[max_separator_bytes_] = ", ";
  static constexpr char breaks_[] = ",\n              ";
  static constexpr std::size_t max_spaces_ = sizeof breaks_ - 3;
  static_assert(sizeof breaks_ == max_separator_bytes_ + 1, "a copy from breaks_ + 1 stays inside it");
  static constexpr std::size_t max_word_bytes_ = 64;

  [[gnu::always_inline]] void open(char bracket, JsonLayout layout) {
    char* const at = reserve(1);
    char* const p = separator_to(at);
    *p = bracket;
    out_.wrote(static_cast<std::size_t>(p + 1 - at));
    if (layout == JsonLayout::kOneLine || one_line_depth_ > 0) {
      ++one_line_depth_;
      separator_bytes_ = 0;
      after_value_ = comma_;
      after_value_bytes_ = 2;
    } else {
      ++lines_depth_;
      const std::size_t spaces = lines_depth_ * indent_bytes_;
      separator_ = breaks_ + 1;
      separator_bytes_ = 1 + spaces;
      after_value_ = breaks_;
      after_value_bytes_ = 2 + spaces;
    }
  }

  [[gnu::always_inline]] void close(char bracket) {
    if (one_line_depth_ > 0) {
      out_ << bracket;
      if (--one_line_depth_ == 0 && lines_depth_ > 0)
        after_value_lines();
      else
        separator_bytes_ = 2;
      return;
    }
    // A container has a value once the separator has become the one after a value.
    const bool line_break = separator_bytes_ == after_value_bytes_;
    const std::size_t spaces = --lines_depth_ * indent_bytes_;
    if (line_break && 2 + spaces <= max_separator_bytes_) {
      char* const at = out_.room(max_separator_bytes_);
      std::memcpy(at, breaks_ + 1, max_separator_bytes_);
      at[1 + spaces] = bracket;
      out_.wrote(2 + spaces);
    } else {
      if (line_break) long_line_break(breaks_ + 1, 1 + spaces);
      out_ << bracket;
    }
    if (lines_depth_ > 0) {
      after_value_lines();
    } else {
      separator_ = after_value_ = comma_;
      separator_bytes_ = after_value_bytes_ = 2;
    }
  }

  // Back in a container in kLines, after a value.
  void after_value_lines() {
    separator_ = after_value_ = breaks_;
    separator_bytes_ = after_value_bytes_ = 2 + lines_depth_ * indent_bytes_;
  }

  void literal(std::string_view text) {
    char* const at = reserve(text.size());
    char* const p = separator_to(at);
    std::memcpy(p, text.data(), text.size());
    out_.wrote(static_cast<std::size_t>(p + text.size() - at));
  }

  // Room for the separator before a value and `value_bytes` after it, the
  // separator written the long way first when it is too long for the room.
  [[gnu::always_inline]] char* reserve(std::size_t value_bytes) {
    if (separator_bytes_ > max_separator_bytes_) long_separator();
    return out_.room(max_separator_bytes_ + value_bytes);
  }
  [[gnu::always_inline]] void separator() {
    char* const at = reserve(0);
    out_.wrote(static_cast<std::size_t>(separator_to(at) - at));
  }
  // The separator before a value at `at`, where reserve() made room; gives
  // the end of it.
  [[gnu::always_inline]] char* separator_to(char* at) {
    // The state is read and set before the block is written to: the
    // compiler must take any write to the block to change it.
    const char* const separator = separator_;
    const std::size_t bytes = separator_bytes_;
    separator_ = after_value_;
    separator_bytes_ = after_value_bytes_;
    std::memcpy(at, separator, max_separator_bytes_);
    return at + bytes;
  }

  void long_separator();
  void long_line_break(const char* separator, std::size_t bytes);
  void long_key(std::string_view name);

  BlockWriter out_;
  std::size_t indent_bytes_;
  // The containers open: those in kLines around those on one line.
  std::size_t lines_depth_ = 0;
  std::size_t one_line_depth_ = 0;
  // What goes before the next value (nothing after its key), and before
  // each after it in the innermost open container; out of every container,
  // nothing before the first value.
  const char* separator_ = comma_;
  std::size_t separator_bytes_ = 0;
  const char* after_value_ = comma_;
  std::size_t after_value_bytes_ = 2;
};

}  // namespace mxd
