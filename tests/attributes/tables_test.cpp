// The colour and line-style tables, row by row, and the values around them.
#include <climits>
#include <vector>

#include <gtest/gtest.h>

#include "attributes/wmx_colour_table.h"
#include "attributes/wmx_line_style.h"

namespace {

TEST(ColourTable, MapsEachWinmaxColourToItsFrameworkNumber) {
  // The position is the header's colour and the value is the framework's number. The order is not
  // the same: colour 1 becomes 4, and colour 7 becomes 0, a proper colour that must not be taken
  // for the default.
  const int framework_number[8] = {1, 4, 2, 3, 5, 6, 7, 0};
  for (int colour = 0; colour < 8; ++colour) {
    SCOPED_TRACE(colour);
    trnabsColour found = wmxColourTable().colour(colour);
    EXPECT_FALSE(found.is_default());
    EXPECT_EQ(found.number(), framework_number[colour]);
  }
}

TEST(ColourTable, GivesTheDefaultColourOutsideTheTable) {
  // Negative values must not index the table from below.
  for (int colour : {8, 100, 127, -1, -128, INT_MIN, INT_MAX}) {
    SCOPED_TRACE(colour);
    EXPECT_TRUE(wmxColourTable().colour(colour).is_default());
  }
}

TEST(LineStyle, NamesEachStyleAndSetsSegmentsOnlyForTheChains) {
  struct Case {
    // Style 3 has four segments and style 4 has six: a dash of 2.0 followed by one or two
    // zero-length dots, each with gaps of 1.0 around it.
    int style;
    const char* name;
    std::vector<double> segments;
  };
  const Case cases[] = {
      {0, "solid", {}},
      {1, "dashed", {}},
      {2, "dotted", {}},
      {3, "onepointchain", {2.0, 1.0, 0.0, 1.0}},
      {4, "twopointchain", {2.0, 1.0, 0.0, 1.0, 0.0, 1.0}},
      {5, "solid", {}},  // the thick line: the width is the mapping's business
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.style);
    trnabsCurveFont font = wmxLineStyle().style(c.style);
    EXPECT_FALSE(font.is_default());
    EXPECT_EQ(font.name(), utString(c.name));
    // Has to hold before the loop below, which uses the font's own count to index the expected
    // segments.
    ASSERT_EQ(font.num_segments(), static_cast<int>(c.segments.size()));
    for (int i = 0; i < font.num_segments(); ++i) EXPECT_EQ(font.segment_length(i), c.segments[i]) << "segment " << i;
  }
}

TEST(LineStyle, GivesTheDefaultFontOutsideTheTable) {
  // Style 6 is the first one past the table. The default font must also come without segments, so
  // that no chain pattern is left on it.
  for (int style : {6, 7, 127, -1, -128, INT_MIN, INT_MAX}) {
    SCOPED_TRACE(style);
    trnabsCurveFont font = wmxLineStyle().style(style);
    EXPECT_TRUE(font.is_default());
    EXPECT_EQ(font.num_segments(), 0);
  }
}

}  // namespace
