// JSON read back: a parsed value with accessors that throw JsonError when
// the shape is not the expected one. The tests read what the programs write
// with it, and mxdimport its manifest, which may be damaged: the reader is
// strict (the JSON grammar, well-formed escapes, a bounded depth) and every
// fault it finds is one JsonError naming its offset.
#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace mxd {

class JsonError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class JsonValue {
 public:
  enum class Type { kNull, kBool, kNumber, kString, kArray, kObject };

  // Containers nested deeper than this are a fault, not a deep recursion.
  static constexpr std::size_t max_depth = 512;

  // Throws JsonError naming the offset of the first fault; text after the
  // value other than white space is a fault too.
  static JsonValue parse(std::string_view text);

  Type type() const { return type_; }
  bool is_null() const { return type_ == Type::kNull; }
  bool boolean() const;
  double number() const;
  const std::string& string() const;  // UTF-8, as the escapes give it; other bytes as they stand
  const std::vector<JsonValue>& array() const;
  std::size_t size() const { return array().size(); }
  const JsonValue& operator[](std::size_t index) const;
  // Keys in the order written.
  const std::vector<std::pair<std::string, JsonValue>>& object() const;
  bool has(std::string_view key) const;
  const JsonValue& operator[](std::string_view key) const;
  std::vector<std::string> keys() const;
  // [x, y, z] as numbers.
  std::vector<double> numbers() const;

 private:
  class Parser;
  Type type_ = Type::kNull;
  bool boolean_ = false;
  double number_ = 0.0;
  std::string string_;
  std::vector<JsonValue> array_;
  std::vector<std::pair<std::string, JsonValue>> object_;
};

}  // namespace mxd
