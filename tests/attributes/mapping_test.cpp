// A record header becomes the name, layer, visibility, colour, curve font and
// line width of what the host gets: one drawing, one record per case.
#include <optional>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "attributes/wmx_attribute_mapping.h"
#include "figures/wmx_curve_object.h"
#include "mxdbuild/mxd_drawing.h"
#include "wmx_test_support.h"

namespace {

// The expected attributes are kept as plain values, so each case can be written as one aggregate
// row. When layer is unset, layer_name and visible are not looked at, and the rows without a layer
// fill them with nullptr and 0. A width left unset means that the set must hold no line width at
// all, which is different from a width of zero.
struct Expected {
  const char* name;
  std::optional<int> layer;  // unset: no layer and no visibility
  const char* layer_name;
  int visible;
  int colour;        // -1: the default colour
  const char* font;  // null: the default curve font
  std::optional<double> width;
};

struct Case {
  const char* why;
  MxdRecordHeader header;
  Expected expected;
};

// The ASSERT checks for null stand before each dereference. On failure they return from this
// helper only, not from the calling test, so a caller's loop goes on with its next case. They also
// require the helper to return void.
void expect_attributes(const trnabsAttributeSet& set, const Expected& e) {
  ASSERT_NE(set.name(), nullptr);
  EXPECT_EQ(set.name()->text(), utString(e.name));
  EXPECT_EQ(set.name()->flags(), 0);
  if (e.layer) {
    ASSERT_NE(set.layer(), nullptr);
    EXPECT_EQ(set.layer()->number(), *e.layer);
    EXPECT_EQ(set.layer()->name(), utString(e.layer_name));
    ASSERT_NE(set.visible(), nullptr);
    EXPECT_EQ(*set.visible(), e.visible);
  } else {
    EXPECT_EQ(set.layer(), nullptr);
    EXPECT_EQ(set.visible(), nullptr);
  }
  ASSERT_NE(set.colour(), nullptr);
  // Zero is a real colour number (colour 7 of the header maps to it), so the default colour needs
  // a negative marker here.
  if (e.colour < 0) {
    EXPECT_TRUE(set.colour()->is_default());
  } else {
    EXPECT_FALSE(set.colour()->is_default());
    EXPECT_EQ(set.colour()->number(), e.colour);
  }
  ASSERT_NE(set.curve_font(), nullptr);
  if (e.font == nullptr) {
    EXPECT_TRUE(set.curve_font()->is_default());
  } else {
    EXPECT_FALSE(set.curve_font()->is_default());
    EXPECT_EQ(set.curve_font()->name(), utString(e.font));
  }
  if (e.width) {
    ASSERT_NE(set.line_width(), nullptr);
    // The width is compared exactly: 0.6 has to arrive as the same double, not as the result of
    // some arithmetic.
    EXPECT_EQ(*set.line_width(), *e.width);
  } else {
    EXPECT_EQ(set.line_width(), nullptr);
  }
}

// Builds one drawing with a line for each case and reads it back through the real reader, so the
// header bytes take the same way as those of a file. Fields that a row leaves out of its header
// are zero, which is why most rows expect colour 1 and "solid": that is what colour 0 and style 0
// map to.
TEST(AttributeMapping, EachHeaderFieldGivesItsAttribute) {
  const Case cases[] = {
      {"NamedVisibleLayer",
       {.layer = 3, .colour = 0, .style = 0, .record_num = 42},
       {"wx42", 3, "WALLS", 1, 1, "solid", {}}},
      {"EmptyLayerName", {.layer = 4, .record_num = 43}, {"wx43", 4, "Layer_4", 1, 1, "solid", {}}},
      {"EmptyNameOfLayerZero", {.layer = 0, .record_num = 44}, {"wx44", 0, "Layer_0", 0, 1, "solid", {}}},
      {"StateZeroIsHidden", {.layer = 5, .record_num = 45}, {"wx45", 5, "OFF", 0, 1, "solid", {}}},
      {"NegativeStateIsVisible", {.layer = 6, .record_num = 46}, {"wx46", 6, "NEG", 1, 1, "solid", {}}},
      {"HighestLayer", {.layer = 127, .record_num = 47}, {"wx47", 127, "TOP", 1, 1, "solid", {}}},
      // Layer bytes of 128 and more read negative: no layer, no visibility.
      {"LayerByte128", {.layer = 128, .colour = 3, .record_num = 48}, {"wx48", {}, nullptr, 0, 3, "solid", {}}},
      {"LayerByte200", {.layer = 200, .style = 2, .record_num = 49}, {"wx49", {}, nullptr, 0, 1, "dotted", {}}},
      {"ThickStyle", {.layer = 3, .style = 5, .record_num = 50}, {"wx50", 3, "WALLS", 1, 1, "solid", 0.6}},
      {"ChainStyle", {.layer = 3, .style = 3, .record_num = 51}, {"wx51", 3, "WALLS", 1, 1, "onepointchain", {}}},
      {"ColourSeven", {.layer = 3, .colour = 7, .record_num = 52}, {"wx52", 3, "WALLS", 1, 0, "solid", {}}},
      {"ValuesAboveTheTables", {.layer = 3, .colour = 8, .style = 6, .record_num = 53},
       {"wx53", 3, "WALLS", 1, -1, nullptr, {}}},
      {"ValuesBelowTheTables", {.layer = 3, .colour = -1, .style = -1, .record_num = 54},
       {"wx54", 3, "WALLS", 1, -1, nullptr, {}}},
      // Record numbers are shown as signed 32-bit numbers.
      {"RecordNumberTopBit", {.layer = 3, .record_num = 0x80000000u},
       {"wx-2147483648", 3, "WALLS", 1, 1, "solid", {}}},
      {"RecordNumberAllOnes", {.layer = 3, .record_num = 0xFFFFFFFFu}, {"wx-1", 3, "WALLS", 1, 1, "solid", {}}},
      {"RecordNumberZero", {.layer = 3, .record_num = 0}, {"wx0", 3, "WALLS", 1, 1, "solid", {}}},
  };
  MxdDrawing drawing;
  // The states cover zero, one, minus one and two: zero alone means hidden. The empty names of
  // layers 4 and 0 make the mapping fall back to "Layer_4" and "Layer_0".
  drawing.layer(3, "WALLS", 1).layer(4, "", 1).layer(5, "OFF", 0).layer(6, "NEG", -1).layer(127, "TOP", 2);
  // Layers 128 and 200 do have entries here, so a layer byte taken as unsigned would show up as a
  // layer called NOT_REACHED instead of passing unnoticed.
  drawing.layer(0, "", 0).layer(128, "NOT_REACHED", 1).layer(200, "NOT_REACHED", 1);
  for (const Case& c : cases) drawing.line(c.header, {}, {1, 0, 0});
  auto result = wmxtest::read_bytes(drawing.build().bytes());
  ASSERT_EQ(result->ok, 1);
  // The loop below pairs object i with case i, so the counts must agree before anything is
  // indexed.
  ASSERT_EQ(result->file->num_objects(), static_cast<int>(std::size(cases)));

  for (std::size_t i = 0; i < std::size(cases); ++i) {
    // Names the failing row, since the expectations themselves are all in the shared helper.
    SCOPED_TRACE(cases[i].why);
    trnabsAttributeSet set;
    result->file->objects()[i]->attributes(set);
    expect_attributes(set, cases[i].expected);
  }
}

TEST(AttributeMapping, ReplacesWhatTheSetHeldAndChangesNothingWhenRepeated) {
  // The first record has layer 200 and colour and style 9, which lie outside the tables, so it
  // leaves the set without a layer and with the default colour and font. The second record has a
  // value for each of these and must replace them all.
  auto result = wmxtest::read_bytes(MxdDrawing()
                                        .layer(3, "WALLS", 1)
                                        .line({.layer = 200, .colour = 9, .style = 9, .record_num = 2}, {}, {1, 0, 0})
                                        .line({.layer = 3, .colour = 1, .style = 1, .record_num = 1}, {}, {1, 0, 0})
                                        .build()
                                        .bytes());
  ASSERT_EQ(result->ok, 1);
  trnabsAttributeSet set;
  result->file->objects()[0]->attributes(set);
  // The second round applies the same record to a set that it has already filled; the result must
  // be the same as after the first round.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    result->file->objects()[1]->attributes(set);
    expect_attributes(set, {"wx1", 3, "WALLS", 1, 4, "dashed", {}});
  }
}

// Two holes in one group become two objects that share the group's record number 9 and differ by
// their index: "wx9_Hole_0" and "wx9_Hole_1". Layer, colour and width come from the group's
// header, and the layer's state 0 makes both holes invisible.
TEST(AttributeMapping, AHoleKeepsItsGroupsAttributesUnderItsOwnName) {
  auto result = wmxtest::read_bytes(MxdDrawing()
                                        .layer(3, "WALLS", 0)
                                        .hole_group({.layer = 3, .colour = 2, .style = 5, .record_num = 9}, 1.0,
                                                    {{1, 1, 0}, {2, 2, 0}})
                                        .build()
                                        .bytes());
  ASSERT_EQ(result->ok, 1);
  ASSERT_EQ(result->file->num_objects(), 2);
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    trnabsAttributeSet set;
    result->file->objects()[static_cast<std::size_t>(i)]->attributes(set);
    // The string has to live in a variable because Expected stores only the pointer from c_str().
    const std::string name = "wx9_Hole_" + std::to_string(i);
    expect_attributes(set, {name.c_str(), 3, "WALLS", 0, 2, "solid", 0.6});
  }
}

// The part comes from the caller: a long one is cut where the name's room
// ends (ASan sees a write past it), the usual ones are whole.
TEST(RecordName, PutsRecordPartAndIndexTogetherWithinItsRoom) {
  EXPECT_EQ(wmx_record_name(7).view(), "wx7");
  EXPECT_EQ(wmx_record_name(12, "_Hole_", 3).view(), "wx12_Hole_3");
  const std::string long_part(200, 'p');
  const utString cut = wmx_record_name(12, long_part.c_str(), 3);
  // The room is 48 characters: "wx12" takes 4, which leaves 44 for the part, and the index 3 no
  // longer fits.
  EXPECT_EQ(cut.view(), "wx12" + std::string(44, 'p'));
}

}  // namespace
