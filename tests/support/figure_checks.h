// Reading a built drawing and translating its figures the way the host does.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "host/plm.h"
#include "host/trnabs_translator.h"
#include "mxdbuild/mxd_drawing.h"
#include "processed_item.h"
#include "wmx_test_support.h"

namespace wmxtest {

inline std::unique_ptr<ReadResult> read_drawing(const MxdDrawing& drawing) {
  return read_bytes(drawing.build().bytes());
}


// The item's curve as the kernel class its type names; fails the test (and
// gives null) when the item holds no curve or another kind.
template <class Curve>
const Curve* curve_of(const trnabsItem& item, plmCurve3::plmCurveType type) {
  EXPECT_FALSE(item.status.failed());
  EXPECT_TRUE(item.curve);
  if (!item.curve || item.curve->type() != type) {
    ADD_FAILURE() << "not the expected kind of curve";
    return nullptr;
  }
  return static_cast<const Curve*>(item.curve.get());
}
template <class Curve>
const Curve* curve_of(const trnabsItem&& item, plmCurve3::plmCurveType type) = delete;  // the item owns the curve

// The host asks twice for the item of a figure that yields no curve: both
// requests fail, and the figure's message reaches the error channel once.
inline void expect_fails_reporting_once(trnabsTranslator& translator, const RecordingOutput& error,
                                        const std::string& message) {
  for (int request = 1; request <= 2; ++request) {
    SCOPED_TRACE(request);
    trnabsItem item = process(translator);
    EXPECT_TRUE(item.status.failed());
    EXPECT_FALSE(item.curve);
    EXPECT_NE(item.attributes.name(), nullptr);  // a failed item keeps its attributes
  }
  EXPECT_EQ(error.messages(), std::vector<std::string>{message});
  EXPECT_EQ(error.categories(), std::vector<std::string>{"DO_NOT_TRANSLATE"});
}

MATCHER_P3(IsPoint, x, y, z, "") { return arg.x() == x && arg.y() == y && arg.z() == z; }

}  // namespace wmxtest
