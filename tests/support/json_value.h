// Just enough JSON to check what mxdimport writes: a parsed value with
// accessors that fail the test (through std::logic_error) when the shape is
// not the expected one.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace mxdtest {

class Json {
 public:
  enum class Type { kNull, kBool, kNumber, kString, kArray, kObject };

  // Throws std::runtime_error naming the offset of the first fault; text
  // after the value other than white space is a fault too.
  static Json parse(std::string_view text);

  Type type() const { return type_; }
  bool is_null() const { return type_ == Type::kNull; }
  bool boolean() const;
  double number() const;
  const std::string& string() const;  // UTF-8
  const std::vector<Json>& array() const;
  std::size_t size() const { return array().size(); }
  const Json& operator[](std::size_t index) const;
  // Keys in the order written.
  const std::vector<std::pair<std::string, Json>>& object() const;
  bool has(std::string_view key) const;
  const Json& operator[](std::string_view key) const;
  std::vector<std::string> keys() const;
  // [x, y, z] as numbers.
  std::vector<double> numbers() const;

 private:
  class Parser;
  Type type_ = Type::kNull;
  bool boolean_ = false;
  double number_ = 0.0;
  std::string string_;
  std::vector<Json> array_;
  std::vector<std::pair<std::string, Json>> object_;
};

}  // namespace mxdtest
