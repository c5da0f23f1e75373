// The tests check what the programs write with the project's JSON reader:
// an accessor that meets another shape throws, which fails the test.
#pragma once

#include "convert/text/json_reader.h"

namespace mxdtest {

using Json = mxd::JsonValue;

}  // namespace mxdtest
