// Attribute sets: typed handles create, replace and keep values; a handle of
// the wrong type is refused; curve-font segments.
#include <gtest/gtest.h>

#include <stdexcept>

#include "host/trnabs_attributes.h"

namespace {

// Exercises an attribute set through its typed handles, and the curve font as a value of its own.
// Checking out a key binds a handle to the value stored under it, creating a default value if
// there is none, and writes through the handle change what the set's getters return. The getters
// themselves create nothing and give null for a missing key. The handle's type must match the
// key's, and removing a key or clearing the set makes the next check-out start from a default
// again.
TEST(AttributeSet, CheckOutCreatesTheDefaultValueOfAMissingKey) {
  trnabsAttributeSet set;
  for (const trnabsAttributeKey* key :
       {&trnabsNAME, &trnabsLAYER, &trnabsVISIBLE, &trnabsCOLOUR, &trnabsCURVEFONT, &trnabsLINEWIDTH})
    EXPECT_FALSE(set.has(*key)) << key->name();
  EXPECT_EQ(set.name(), nullptr);

  trnabsNametrnabsAttributePtr name;
  set.check_out(trnabsNAME, name);
  EXPECT_TRUE(set.has(trnabsNAME));
  EXPECT_TRUE(name->text().invalid());
  trnabsColourtrnabsAttributePtr colour;
  set.check_out(trnabsCOLOUR, colour);
  EXPECT_TRUE(colour->is_default());
  trnabsCurveFonttrnabsAttributePtr font;
  set.check_out(trnabsCURVEFONT, font);
  EXPECT_TRUE(font->is_default());
  EXPECT_EQ(font->num_segments(), 0);
  doubletrnabsAttributePtr width;
  set.check_out(trnabsLINEWIDTH, width);
  EXPECT_EQ(*width, 0.0);
  EXPECT_FALSE(set.has(trnabsLAYER));
}

// Each key written twice through fresh handles: the second value replaces the
// first and stays after its handle is released.
TEST(AttributeSet, AHandleReplacesTheEarlierValueWhichStaysAfterRelease) {
  // One set serves both rounds while the handles are new in each, so whatever round 2 finds can
  // only have been kept by the set.
  trnabsAttributeSet set;
  for (int round = 1; round <= 2; ++round) {
    SCOPED_TRACE(round);
    trnabsNametrnabsAttributePtr name;
    trnabsLayertrnabsAttributePtr layer;
    utBooltrnabsAttributePtr visible;
    trnabsColourtrnabsAttributePtr colour;
    trnabsCurveFonttrnabsAttributePtr font;
    doubletrnabsAttributePtr width;
    set.check_out(trnabsNAME, name);
    set.check_out(trnabsLAYER, layer);
    set.check_out(trnabsVISIBLE, visible);
    set.check_out(trnabsCOLOUR, colour);
    set.check_out(trnabsCURVEFONT, font);
    set.check_out(trnabsLINEWIDTH, width);
    // Checking out a key that is already present must hand over its value, not reset it to the
    // default.
    if (round == 2) {  // the handles see what round 1 stored
      EXPECT_EQ(name->text(), utString("wx1"));
      EXPECT_EQ(layer->number(), 1);
      EXPECT_EQ(*visible, 1);
      EXPECT_EQ(colour->number(), 11);
      EXPECT_EQ(font->name(), utString("font1"));
      EXPECT_EQ(*width, 1.5);
    }
    utString tag("wx");
    // Appends the number to the text, giving wx1 and then wx2.
    tag << round;
    *name = trnabsName(tag, round);
    *layer = trnabsLayer(round, utString("LAYER"));
    *visible = round == 1;
    *colour = trnabsColour(10 + round);
    utString font_name("font");
    font_name << round;
    *font = trnabsCurveFont(font_name);
    *width = round + 0.5;
    // The checks after the loop read from the set alone, so they show that the values do not
    // depend on these handles.
    name.release();
    layer.release();
    visible.release();
    colour.release();
    font.release();
    width.release();
  }
  EXPECT_EQ(set.name()->text(), utString("wx2"));
  // The round number was passed as the name's second argument, so 2 shows that the whole value was
  // replaced and not just its text.
  EXPECT_EQ(set.name()->flags(), 2);
  EXPECT_EQ(set.layer()->number(), 2);
  // Visible was 1 after the first round; a stored 0 still gives a non-null pointer, which is how
  // it differs from an absent key.
  EXPECT_EQ(*set.visible(), 0);
  EXPECT_EQ(set.colour()->number(), 12);
  EXPECT_FALSE(set.colour()->is_default());
  EXPECT_EQ(set.curve_font()->name(), utString("font2"));
  EXPECT_EQ(*set.line_width(), 2.5);
}

// Every instantiation has the same signature whatever its handle type, which lets the table below
// keep them as plain function pointers.
template <class Handle>
void check_out_as(trnabsAttributeSet& set, const trnabsAttributeKey& key) {
  Handle handle;
  set.check_out(key, handle);
}

TEST(AttributeSet, AHandleOfAnotherTypeThanTheKeysIsRefusedAndAddsNothing) {
  const struct {
    const char* name;
    // A reference, so the row uses the key object itself and not a copy of it.
    const trnabsAttributeKey& key;
    void (*check_out)(trnabsAttributeSet&, const trnabsAttributeKey&);
  } cases[] = {
      {"LayerHandleOnName", trnabsNAME, check_out_as<trnabsLayertrnabsAttributePtr>},
      {"NameHandleOnLayer", trnabsLAYER, check_out_as<trnabsNametrnabsAttributePtr>},
      {"DoubleHandleOnVisible", trnabsVISIBLE, check_out_as<doubletrnabsAttributePtr>},
      {"BoolHandleOnLineWidth", trnabsLINEWIDTH, check_out_as<utBooltrnabsAttributePtr>},
      {"ColourHandleOnCurveFont", trnabsCURVEFONT, check_out_as<trnabsColourtrnabsAttributePtr>},
      {"CurveFontHandleOnColour", trnabsCOLOUR, check_out_as<trnabsCurveFonttrnabsAttributePtr>},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh set for each row, so that a key found afterwards could only have been added by the
    // refused check-out.
    trnabsAttributeSet set;
    // Any exception derived from std::logic_error satisfies this too.
    EXPECT_THROW(c.check_out(set, c.key), std::logic_error);
    EXPECT_FALSE(set.has(c.key));
  }
}

TEST(AttributeSet, RemovedKeyComesBackAsADefaultValue) {
  trnabsAttributeSet set;
  doubletrnabsAttributePtr width;
  set.check_out(trnabsLINEWIDTH, width);
  *width = 3;
  // The handle has not been released at this point; checking out again below binds it to the new
  // value, which must be 0 and not the earlier 3.
  set.remove(trnabsLINEWIDTH);
  EXPECT_EQ(set.line_width(), nullptr);
  set.check_out(trnabsLINEWIDTH, width);
  EXPECT_EQ(*width, 0.0);
}

TEST(CurveFont, SegmentsAreSetByIndexWithinTheirCount) {
  trnabsCurveFont font(utString("onepointchain"));
  // Having a name is enough to make a font non-default, even before it has segments.
  EXPECT_FALSE(font.is_default());
  font.set_num_segments(4);
  const double lengths[] = {2.0, 1.0, 0.0, 1.0};
  for (int i = 0; i < 4; ++i) font.set_segment_length(i, lengths[i]);
  font.set_segment_length(4, 9.0);   // outside the count: ignored
  font.set_segment_length(-1, 9.0);  // outside the count: ignored
  ASSERT_EQ(font.num_segments(), 4);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(font.segment_length(i), lengths[i]) << i;
  // Reading outside the count throws, unlike writing, which is ignored.
  EXPECT_THROW(font.segment_length(4), std::out_of_range);

  font.set_num_segments(2);  // a new count starts from zero lengths
  EXPECT_EQ(font.num_segments(), 2);
  // This segment was 2.0 before, so the old lengths are not carried over even for indexes that
  // remain valid.
  EXPECT_EQ(font.segment_length(0), 0.0);
  // A negative count is taken as zero.
  font.set_num_segments(-3);
  EXPECT_EQ(font.num_segments(), 0);
}

}  // namespace

namespace {

// Past the segments a font keeps in place, and back: copies and assignments
// keep every length.
TEST(CurveFont, CopiesKeepEveryCountOfSegments) {
  for (int n : {0, 1, 6, 7, 40}) {
    SCOPED_TRACE(n);
    trnabsCurveFont font{utString("chain")};
    font.set_num_segments(n);
    // Lengths run 1, 1.5, 2 and so on; none is zero, so a segment that was not copied cannot pass
    // for one that was.
    for (int i = 0; i < n; ++i) font.set_segment_length(i, 0.5 * i + 1);
    const trnabsCurveFont copy = font;
    trnabsCurveFont assigned{utString("other")};
    // Starting with 9 segments makes the assignment shrink the font for counts up to 7 and grow it
    // for 40.
    assigned.set_num_segments(9);
    assigned = copy;
    // The cast gives both list elements the same pointer type; with one const and one non-const
    // pointer the list's type could not be deduced.
    for (const trnabsCurveFont* f : {&copy, static_cast<const trnabsCurveFont*>(&assigned)}) {
      EXPECT_EQ(f->name(), utString("chain"));
      ASSERT_EQ(f->num_segments(), n);
      for (int i = 0; i < n; ++i) EXPECT_EQ(f->segment_length(i), 0.5 * i + 1) << i;
    }
    // Assigning a default font must drop the name as well as the segments.
    assigned = trnabsCurveFont();
    EXPECT_TRUE(assigned.is_default());
    EXPECT_EQ(assigned.num_segments(), 0);
  }
}

TEST(AttributeSet, ClearedSetIsAsAFreshOne) {
  trnabsAttributeSet set;
  trnabsNametrnabsAttributePtr name;
  set.check_out(trnabsNAME, name);
  *name = trnabsName(utString("wx1"), 0);
  trnabsCurveFonttrnabsAttributePtr font;
  set.check_out(trnabsCURVEFONT, font);
  *font = trnabsCurveFont(utString("dashed"));
  // Has to follow the assignment above, which replaces the whole font, its segments included.
  font->set_num_segments(8);
  doubletrnabsAttributePtr width;
  set.check_out(trnabsLINEWIDTH, width);
  *width = 0.6;
  // The three handles are still held while the set is cleared, and are then used again for the
  // check-outs below.
  set.clear();
  for (const trnabsAttributeKey* key :
       {&trnabsNAME, &trnabsLAYER, &trnabsVISIBLE, &trnabsCOLOUR, &trnabsCURVEFONT, &trnabsLINEWIDTH})
    EXPECT_FALSE(set.has(*key)) << key->name();
  set.check_out(trnabsNAME, name);
  EXPECT_TRUE(name->text().invalid());
  set.check_out(trnabsCURVEFONT, font);
  EXPECT_TRUE(font->is_default());
  // The eight segments must not reappear in the newly created font.
  EXPECT_EQ(font->num_segments(), 0);
  set.check_out(trnabsLINEWIDTH, width);
  EXPECT_EQ(*width, 0.0);
}

}  // namespace
