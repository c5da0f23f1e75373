// The tests check what the programs write with the project's JSON reader:
// an accessor that meets another shape throws, which fails the test.
#pragma once

#include "convert/text/json_reader.h"

namespace mxdtest {

using Json = mxd::JsonValue;

// The same value: objects with the same keys in the same order.
inline bool same_json(const Json& a, const Json& b) {
  if (a.type() != b.type()) return false;
  switch (a.type()) {
    case Json::Type::kNull: return true;
    case Json::Type::kBool: return a.boolean() == b.boolean();
    case Json::Type::kNumber: return a.number() == b.number();
    case Json::Type::kString: return a.string() == b.string();
    case Json::Type::kArray:
      if (a.size() != b.size()) return false;
      for (std::size_t i = 0; i < a.size(); ++i)
        if (!same_json(a[i], b[i])) return false;
      return true;
    case Json::Type::kObject:
      if (a.keys() != b.keys()) return false;
      for (const auto& [key, value] : a.object())
        if (!same_json(value, b[key])) return false;
      return true;
  }
  return false;
}

}  // namespace mxdtest
