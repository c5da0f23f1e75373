/*
 * Builds small drawings with MxdDrawing and compares the resulting file bytes with the layout
 * worked out by hand. A file is a fixed header and layer table, then 64-byte figure records,
 * 24-byte hole positions, text strings, fonts, groups and trailing bytes, in that order. Chained
 * calls collect the contents, build() lays them out, and the offset methods tell where a section
 * landed. The header counts follow what was added unless a test overrides them, which is how
 * inconsistent files are made.
 */
#include "mxdbuild/mxd_drawing.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "hex.h"

namespace {

using namespace std::string_literals;

// The layer table starts at 8192 and has 256 entries of 64 bytes: 8192 + 256 x 64 = 24576, where
// the first figure record begins.
constexpr std::size_t figures_at = 24576;

TEST(MxdDrawing, EmptyDrawingIsTheMarkAndZeros) {
  const MxdBytes file = MxdDrawing().build();
  ASSERT_EQ(file.size(), figures_at);
  // The s suffix keeps the NUL in the literal, so six bytes are compared; a plain C string would
  // stop after five.
  EXPECT_EQ(slice(file, 0, 6), "$mxd$\0"s);
  EXPECT_EQ(file.bytes().find_first_not_of('\0', 6), std::string::npos);
}

TEST(MxdDrawing, NamedLayerLandsAtItsIndex) {
  const MxdBytes file = MxdDrawing().layer(3, "WALLS", 1).layer(255, "LAST", -2).build();
  // 8192 + 3 x 64 = 8384.
  const std::size_t layer3 = 8192 + 3 * 64;
  // The name field takes 16 bytes, here 5 letters and 11 NULs, and the state word follows at
  // offset 16 of the entry.
  EXPECT_EQ(slice(file, layer3, 18), "WALLS"s + std::string(11, '\0') + hex("01 00"));
  EXPECT_EQ(slice(file, layer3 + 18, 46), std::string(46, '\0'));
  EXPECT_EQ(slice(file, 8192 + 255 * 64, 18), "LAST"s + std::string(12, '\0') + hex("FE FF"));
  // The unnamed entry just before layer 3 must stay zero, which catches a write that starts too
  // early.
  EXPECT_EQ(slice(file, 8192 + 2 * 64, 64), std::string(64, '\0'));
  EXPECT_THROW(MxdDrawing().layer(256, "X", 1), std::out_of_range);
}

TEST(MxdDrawing, HeaderCountsFollowWhatWasAdded) {
  MxdDrawing drawing;
  // hole_group adds one figure record and two positions, so with the line and the text there are 3
  // figures and 2 hole positions.
  drawing.line({}, {0, 0}, {1, 0})
      .hole_group({}, 10.0, {{1, 2}, {3, 4}})
      .text({}, {})
      .text_string("abc")
      .text_string("d")
      .font("Standard")
      .group("G", 2);
  const MxdBytes file = drawing.build();
  EXPECT_EQ(slice(file, 274, 2), hex("01 00"));        // fonts
  EXPECT_EQ(slice(file, 280, 4), hex("03 00 00 00"));  // figures
  EXPECT_EQ(slice(file, 284, 2), hex("02 00"));        // strings
  EXPECT_EQ(slice(file, 286, 2), hex("01 00"));        // groups
  EXPECT_EQ(slice(file, 604, 4), hex("02 00 00 00"));  // hole positions

  // Each section starts where the one before ends: 24576 + 3 x 64 = 24768 for holes, + 48 = 24816
  // for strings, + 10 = 24826 for fonts, + 11 = 24837 for groups.
  const std::size_t holes_at = figures_at + 3 * 64;
  const std::size_t strings_at = holes_at + 2 * 24;
  // A table entry is a 2-byte length and then the text with its NUL, which the length includes:
  // "abc" takes 2 + 4 bytes.
  const std::size_t fonts_at = strings_at + (2 + 4) + (2 + 2);
  const std::size_t groups_at = fonts_at + (2 + 9);
  EXPECT_EQ(drawing.holes_offset(), holes_at);
  EXPECT_EQ(drawing.strings_offset(), strings_at);
  EXPECT_EQ(drawing.fonts_offset(), fonts_at);
  EXPECT_EQ(drawing.groups_offset(), groups_at);
  // A group record has 124 fixed bytes and 8 for each element, so two elements make 140.
  EXPECT_EQ(file.size(), groups_at + 124 + 2 * 8);

  EXPECT_EQ(slice(file, holes_at, 8), hex("00 00 00 00 00 00 F0 3F"));  // x of the first position
  EXPECT_EQ(slice(file, strings_at, 10), hex("04 00") + "abc\0"s + hex("02 00") + "d\0"s);
  EXPECT_EQ(slice(file, fonts_at, 11), hex("09 00") + "Standard\0"s);
  EXPECT_EQ(slice(file, groups_at, 20), "G"s + std::string(17, '\0') + hex("02 00"));
}

TEST(MxdDrawing, OverriddenCountsLeaveTheSectionsAlone) {
  MxdDrawing drawing;
  drawing.line({}, {0, 0}, {1, 0}).text_string("abc").trailing("junk");
  // These calls change what the header claims and add no records, so a reader can be given counts
  // that disagree with the sections.
  drawing.num_figures(0x80000000u).num_holes(7).num_strings(-1).num_fonts(3).num_groups(-3);
  // Five bytes are replaced; the NUL at offset 5 stays from the original mark.
  drawing.header_raw(0, "$MXD$");
  const MxdBytes file = drawing.build();
  EXPECT_EQ(slice(file, 0, 6), "$MXD$\0"s);
  EXPECT_EQ(slice(file, 274, 2), hex("03 00"));
  EXPECT_EQ(slice(file, 280, 4), hex("00 00 00 80"));
  EXPECT_EQ(slice(file, 284, 2), hex("FF FF"));
  EXPECT_EQ(slice(file, 286, 2), hex("FD FF"));
  EXPECT_EQ(slice(file, 604, 4), hex("07 00 00 00"));
  // One line record of 64 bytes, one string entry of 2 + 4 and the 4 trailing bytes are there,
  // although the header claims 0x80000000 figures.
  EXPECT_EQ(file.size(), figures_at + 64 + 6 + 4);
  EXPECT_EQ(slice(file, drawing.trailing_offset(), 4), "junk");
  // The raw header area ends at 8192, and 8190 + 3 = 8193 would run one byte into the layer table.
  EXPECT_THROW(drawing.header_raw(8190, "abc"), std::out_of_range);
}

TEST(MxdDrawing, RecordHeaderFieldsLandInOrder) {
  const MxdBytes file = MxdDrawing()
                            .line({.layer = 200,
                                   .colour = 7,
                                   .style = 5,
                                   .end_point_type = 1,
                                   .status = 2,
                                   .command = -2,
                                   .parent = 0x0102,
                                   .continue_flag = -1,
                                   .line_type = 9,
                                   .record_num = 0x80000001u},
                                  {0, 0}, {1, 0})
                            .build();
  // The bytes follow the order of the initialiser after the type 02: layer 200 is C8, command -2
  // is FE FF, parent 0x0102 is 02 01, continue flag -1 is FF, and the record number takes the last
  // four bytes.
  EXPECT_EQ(slice(file, figures_at, 16), hex("02 C8 07 05 01 02 FE FF 02 01 FF 09 01 00 00 80"));
}

TEST(MxdDrawing, RecordsAreNumberedByPositionUnlessTheyNameTheirOwn) {
  MxdDrawing drawing;
  // Record numbers start at 1. The explicit 42 on the second record does not shift the counting,
  // so the third record still gets 3.
  drawing.dim_info().dim_line({.continue_flag = 1, .record_num = 42}, {0, 0}, {1, 0}).figure({.type = 22});
  drawing.figure({.type = -1}, "body");
  const MxdBytes file = drawing.build();
  struct Case {
    std::size_t position;
    std::string type_byte;
    std::string record_num;
  };
  const Case cases[] = {{0, hex("3B"), hex("01 00 00 00")},
                        {1, hex("0C"), hex("2A 00 00 00")},
                        {2, hex("16"), hex("03 00 00 00")},
                        {3, hex("FF"), hex("04 00 00 00")}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.position);
    EXPECT_EQ(slice(file, MxdDrawing::record_offset(c.position), 1), c.type_byte);
    EXPECT_EQ(slice(file, MxdDrawing::record_offset(c.position) + 12, 4), c.record_num);
  }
  // The continue flag is at offset 10 of the record header.
  EXPECT_EQ(slice(file, MxdDrawing::record_offset(1) + 10, 1), hex("01"));
  EXPECT_EQ(slice(file, MxdDrawing::body_offset(0), 48), std::string(48, '\0'));
  // A body shorter than 48 bytes is filled with NULs, so records stay 64 bytes long; a body of 49
  // bytes is refused instead of cut.
  EXPECT_EQ(slice(file, MxdDrawing::body_offset(3), 48), "body"s + std::string(44, '\0'));
  EXPECT_EQ(file.size(), figures_at + 4 * 64);
  EXPECT_THROW(MxdDrawing().figure({}, std::string(49, 'x')), std::invalid_argument);
}

TEST(MxdDrawing, BodiesHoldTheirFieldsAtTheirOffsets) {
  // These are the little-endian binary64 forms of the coordinates used below, so a body can be
  // read as a list of numbers.
  const std::string one = hex("00 00 00 00 00 00 F0 3F");
  const std::string two = hex("00 00 00 00 00 00 00 40");
  const std::string three = hex("00 00 00 00 00 00 08 40");
  const std::string minus_one = hex("00 00 00 00 00 00 F0 BF");
  const std::string zero(8, '\0');
  struct Case {
    const char* name;
    MxdDrawing drawing;
    std::string type_byte;
    std::string body;
  };
  // Each expected body adds up to 48 bytes. The hole record is packed without alignment: its count
  // is a word at offset 1, the diameter a binary64 at 5 and the index of its first position a
  // dword at 22, so 5 + 8 + 8 + 5 + 22 = 48. The text record mixes two binary64 coordinates with
  // words at 24 and 26 and binary32 values from 28 on.
  const Case cases[] = {
      {"Line", MxdDrawing().line({}, {1, 2, 3}, {-1, 0, 1}), hex("02"), one + two + three + minus_one + zero + one},
      {"DimensionLine", MxdDrawing().dim_line({}, {1, 2}, {3, -1}), hex("0C"),
       one + two + zero + three + minus_one + zero},
      {"Circle", MxdDrawing().circle({}, {1, 2}, 3), hex("03"), one + two + zero + three + zero + zero},
      {"DimensionArc", MxdDrawing().dim_arc({}, {1, 2, -1}, 3, 1, 2), hex("0D"),
       one + two + minus_one + three + one + two},
      {"ArrowTipThenBarbs", MxdDrawing().dim_arrow({}, {0, 1}, {-1, 2}, {3, 0}), hex("13"),
       zero + one + minus_one + two + three + zero},
      {"HolePacked", MxdDrawing().hole({}, 3, 10.0, 5), hex("04"),
       hex("00 03 00 00 00") + hex("00 00 00 00 00 00 24 40") + zero + hex("00 05 00 00 00") +
           std::string(22, '\0')},
      {"HoleCountAndIndexAreSigned", MxdDrawing().hole({}, -1, 0.0, 0xFFFFFFFFu), hex("04"),
       hex("00 FF FF 00 00") + zero + zero + hex("00 FF FF FF FF") + std::string(22, '\0')},
      {"TextBinary32Fields",
       MxdDrawing().text({}, {.position = {1, 2},
                              .string_index = -1,
                              .font_index = 2,
                              .char_width = 2.5f,
                              .height = 0.1f,
                              .angle = 1.0f}),
       hex("08"),
       one + two + std::string(8, '\0') + hex("FF FF 02 00") + hex("00 00 20 40") + hex("CD CC CC 3D") +
           hex("00 00 80 3F") + std::string(8, '\0')},
      {"DimensionText", MxdDrawing().dim_text({}, {.string_index = 1}), hex("12"),
       std::string(24, '\0') + hex("01 00") + std::string(22, '\0')},
      {"DimensionInfo", MxdDrawing().dim_info(), hex("3B"), std::string(48, '\0')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const MxdBytes file = c.drawing.build();
    // One record and no table entries: this stops the test before the slices if a helper added
    // more.
    ASSERT_EQ(file.size(), figures_at + 64);
    EXPECT_EQ(slice(file, figures_at, 1), c.type_byte);
    EXPECT_EQ(slice(file, figures_at + 16, 48), c.body);
  }
}

TEST(MxdDrawing, HeaderTypeReplacesTheHelpersType) {
  // Setting the type in the header changes the type byte while the body keeps the layout of the
  // helper that was called, so text() with type 18 still has its string index at body offset 24.
  const MxdBytes file = MxdDrawing().text({.type = 18}, {.string_index = 4}).line({.type = 12}, {}, {}).build();
  EXPECT_EQ(slice(file, MxdDrawing::record_offset(0), 1), hex("12"));
  EXPECT_EQ(slice(file, MxdDrawing::body_offset(0) + 24, 2), hex("04 00"));
  EXPECT_EQ(slice(file, MxdDrawing::record_offset(1), 1), hex("0C"));
}

TEST(MxdDrawing, HoleGroupsPointAtTheirOwnPositions) {
  MxdDrawing drawing;
  // The position added by hand takes index 0, so the first group starts at 1 with two holes and
  // the second at 3 with one. A group that assumed it started at 0 would fail here.
  drawing.hole_position({9, 9}).hole_group({}, 6.0, {{1, 0}, {2, 0}}).hole_group({}, 8.0, {{3, 0}});
  const MxdBytes file = drawing.build();
  EXPECT_EQ(slice(file, MxdDrawing::body_offset(0) + 1, 2), hex("02 00"));
  EXPECT_EQ(slice(file, MxdDrawing::body_offset(0) + 22, 4), hex("01 00 00 00"));
  EXPECT_EQ(slice(file, MxdDrawing::body_offset(1) + 1, 2), hex("01 00"));
  EXPECT_EQ(slice(file, MxdDrawing::body_offset(1) + 22, 4), hex("03 00 00 00"));
  EXPECT_EQ(slice(file, 604, 4), hex("04 00 00 00"));
  // Index 3 is the fourth position, whose x is 3.0.
  EXPECT_EQ(slice(file, drawing.holes_offset() + 3 * 24, 8), hex("00 00 00 00 00 00 08 40"));
}

TEST(MxdDrawing, BrokenTableEntriesAreWrittenAsGiven) {
  struct Case {
    const char* name;
    int length_word;
    std::string field;
    std::string expected;
  };
  // The length word is written as given and need not match the bytes that follow: in the last case
  // it says 1 and two bytes come after a correct entry's start only if the field is miscounted.
  const Case cases[] = {
      {"NoNul", 3, "abc", hex("03 00") + "abc"},
      {"LengthZero", 0, "", hex("00 00")},
      {"NegativeLength", -1, "", hex("FF FF")},
      {"BytesAfterTheNul", 5, "abc\0x"s, hex("05 00") + "abc\0x"s},
      {"FieldStartsWithNul", 1, "\0"s, hex("01 00 00")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MxdDrawing drawing;
    drawing.text_string_raw(c.length_word, c.field).font_raw(c.length_word, c.field);
    const MxdBytes file = drawing.build();
    // The same entry goes into both tables, and the font table directly follows the strings, so
    // the rest of the file is the entry twice.
    EXPECT_EQ(file.bytes().substr(drawing.strings_offset()), c.expected + c.expected);
    // An entry counts as one however wrong its length is.
    EXPECT_EQ(slice(file, 284, 2), hex("01 00"));
    EXPECT_EQ(slice(file, 274, 2), hex("01 00"));
  }
}

TEST(MxdDrawing, GroupRecordTakesItsExtraElements) {
  struct Case {
    int num_elements;
    std::string word;
    std::size_t record_bytes;
  };
  // Elements add 8 bytes apiece, so 2 gives 124 + 16 = 140. A negative count is written to the
  // word but adds no bytes.
  const Case cases[] = {{2, hex("02 00"), 140}, {0, hex("00 00"), 124}, {-3, hex("FD FF"), 124}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.num_elements);
    MxdDrawing drawing;
    drawing.group("G", c.num_elements);
    const MxdBytes file = drawing.build();
    EXPECT_EQ(file.size() - drawing.groups_offset(), c.record_bytes);
    EXPECT_EQ(slice(file, drawing.groups_offset() + 18, 2), c.word);
  }
}

}  // namespace
