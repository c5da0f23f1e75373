// The reader driver: opening, the order of the sections, the dispatch of
// records to figure objects, and the one message of every failure.
#include <typeindex>
#include <typeinfo>

#include "dimensions/wmx_dimension_group.h"
#include "dimensions/wmx_dimension_string.h"
#include "dimensions/wmx_group_translator.h"
#include "figures/wmx_dimension_curves.h"
#include "figures/wmx_hole.h"
#include "figures/wmx_line.h"
#include "figures/wmx_object_error.h"
#include "mxdbuild/mxd_drawing.h"
#include "reader_checks.h"

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using wmxtest::expect_read;
using wmxtest::expect_read_error;
using wmxtest::read_file;

// On a reference to a polymorphic object typeid gives the class it really is, and only that class:
// an object derived from the expected one does not compare equal.
std::type_index kind_of(const wmxObject& object) { return std::type_index(typeid(object)); }

TEST(OpenFailure, AMissingFileGivesTheOpenMessageWithItsName) {
  const std::string name = wmxtest::TempFile("").path() + ".gone";  // the file is removed again at once
  wmxFile file(wmx_velder_record_makers());
  wmxtest::RecordingOutput output("output"), error("error");
  file.set_output(&output);
  file.set_error(&error);
  // The start value is neither of the results, 0 or 1, so a read that forgot to set the flag would
  // be noticed.
  int ok = -1;
  file.read(name.c_str(), ok);
  EXPECT_EQ(ok, 0);
  EXPECT_THAT(error.messages(), ElementsAre("Error: Could not open file '" + name + "'\n"));
  EXPECT_THAT(error.categories(), ElementsAre("DO_NOT_TRANSLATE"));
  EXPECT_THAT(output.messages(), IsEmpty());
  EXPECT_EQ(file.num_objects(), 0);
  // No header was read, so the one held by the file must still report itself invalid, and the
  // object list must be empty.
  EXPECT_EQ(file.file_header().invalid(), 1);
}

TEST(ReadFailure, EveryBrokenSectionGivesOneMessageAndNoSuccess) {
  // Built once and const. The rows below copy it before cutting, because truncate works on the
  // object it is called on.
  const MxdBytes empty_drawing = MxdDrawing().build();
  struct Case {
    const char* name;
    MxdBytes bytes;
  };
  // The rows follow the order of the sections in the file. The records start at 24576 and take 64
  // bytes each, so 24576 + 64 + 8 ends halfway through the second record's 16-byte header. With
  // two holes from position 0 and one position in the table, index 1 is out of range. A first
  // position of 0xFFFFFFFF must be refused too, not wrap round or pass as -1.
  const Case bad[] = {
      {"EmptyFile", MxdBytes()},
      {"EndsInsideTheHeader", MxdBytes(empty_drawing).truncate(4000)},
      {"EndsInsideTheCounts", MxdBytes(empty_drawing).truncate(282)},
      {"WrongMark", MxdDrawing().header_raw(0, "$MXD$").build()},
      {"EndsInsideTheLayers", MxdBytes(empty_drawing).truncate(24576 - 10)},
      {"LayerNameWithoutNul", MxdDrawing().layer(3, "SIXTEEN_CHARS_XX", 0).build()},
      {"FewerRecordsThanCounted", MxdDrawing().line({}, {}, {}).num_figures(2).build()},
      {"EndsInsideARecordHeader",
       MxdDrawing().line({}, {}, {}).line({}, {}, {}).build().truncate(24576 + 64 + 8)},
      {"FewerHolePositionsThanCounted", MxdDrawing().hole_position({}).num_holes(2).build()},
      {"HolePositionOutOfRange", MxdDrawing().hole({}, 2, 1.0, 0).hole_position({}).build()},
      {"HoleFirstPositionAtTheTop", MxdDrawing().hole({}, 1, 1.0, 0xFFFFFFFFu).hole_position({}).build()},
      {"StringWithoutNul", MxdDrawing().text_string_raw(2, "ab").build()},
      {"StringLengthZero", MxdDrawing().text_string_raw(0, "").font("F").build()},
      {"FewerStringsThanCounted", MxdDrawing().text_string("a").num_strings(2).build()},
      {"FontLengthNegative", MxdDrawing().font_raw(-2, "F").build()},
      {"FewerFontsThanCounted", MxdDrawing().font("F").num_fonts(3).build()},
      {"GroupNameWithoutNul", MxdDrawing().group("SIXTEEN_CHARS_XX").build()},
      {"FewerGroupsThanCounted", MxdDrawing().group("G").num_groups(2).build()},
  };
  for (const Case& c : bad) {
    SCOPED_TRACE(c.name);
    auto result = read_file(c.bytes);
    expect_read_error(*result);
    // The failure belongs on the error channel alone, so nothing may appear as normal output.
    EXPECT_THAT(result->output.messages(), IsEmpty());
  }
}

TEST(ReadFailure, WithoutAnErrorChannelTheMessageIsDropped) {
  // The file object is named so that it stays on disk until the reads below are done.
  wmxtest::TempFile broken(MxdDrawing().header_raw(0, "$MXD$").build().bytes());
  wmxFile file(wmx_velder_record_makers());
  wmxtest::RecordingOutput output("output");
  file.set_output(&output);
  int ok = -1;
  file.read(broken.path().c_str(), ok);
  EXPECT_EQ(ok, 0);
  // The second failure takes the other path, a file that cannot be opened, on the same reader and
  // again with no error channel set.
  file.read((broken.path() + ".gone").c_str(), ok);
  EXPECT_EQ(ok, 0);
  EXPECT_THAT(output.messages(), IsEmpty()) << "errors never go to the output channel";
}

// A field read that runs short raises only at the next read; the last field
// of the file has none after it, and must fail the read all the same.
TEST(FileEnd, ACutInTheLastFieldReadFailsTheRead) {
  struct Case {
    const char* name;
    MxdDrawing drawing;
  };
  // Each drawing stops after a different kind of section, so the final field is read by different
  // code every time: a record body, a group member, a position or a group element. A new section
  // or record kind that can come last belongs here.
  const Case cases[] = {
      {"LastLineNoTables", MxdDrawing().line({}, {1, 2, 0}, {3, 4, 0})},
      {"LastArcNoTables", MxdDrawing().circle({}, {0, 0, 0}, 5.0, 0.0, 1.0)},
      {"LastTextNoTables", MxdDrawing().text({}, {})},
      {"LastUnsupportedRecord", MxdDrawing().figure({.type = 22})},
      {"LastDimensionMember", MxdDrawing().dim_info().dim_line({.continue_flag = 1}, {}, {})},
      {"LastHolePosition", MxdDrawing().hole_group({}, 2.0, {{1, 1, 0}, {2, 2, 0}})},
      {"LastGroupFixedElement", MxdDrawing().text_string("S").group("G", 0)},
      {"LastGroupExtraElement", MxdDrawing().group("G", 2)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MxdBytes whole = c.drawing.build();
    // The uncut file has to read, and so does one with extra bytes behind it, since the reader
    // stops by its counts and not at the end of the file. The failures below therefore come from
    // the cut alone.
    expect_read(*read_file(whole));
    expect_read(*read_file(MxdBytes(whole).raw("extra bytes after the last section")));
    for (std::size_t lost : {1, 2, 3}) {
      SCOPED_TRACE(lost);
      expect_read_error(*read_file(MxdBytes(whole).truncate(whole.size() - lost)));
    }
  }
}

TEST(Dispatch, EachTypeCodeMakesItsFigureAndTakesExactly48Bytes) {
  struct Case {
    int type;
    std::type_index kind;
  };
  // The code is one signed byte in the file, which is why the rows include -128 and -1. A code
  // without a figure of its own still becomes an object, so the record is kept in the list and not
  // dropped.
  const Case cases[] = {
      {2, typeid(wmxLine)},
      {3, typeid(wmxArc)},
      {8, typeid(wmxDimensionString)},
      {18, typeid(wmxDimensionString)},
      {12, typeid(wmxDimensionLine)},
      {13, typeid(wmxDimensionArc)},
      {19, typeid(wmxDimensionArrow)},
      {-128, typeid(wmxObjectError)},  // the type byte 0x80
      {-1, typeid(wmxObjectError)},
      {0, typeid(wmxObjectError)},
      {10, typeid(wmxObjectError)},
      {22, typeid(wmxObjectError)},
      {51, typeid(wmxObjectError)},
      {127, typeid(wmxObjectError)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    // Any 48 bytes do as a body; the LINE after it shows where the next record started.
    auto result = read_file(
        MxdDrawing().figure({.type = c.type}, std::string(48, '\x01')).line({}, {7, 8, 0}, {9, 10, 0}).build());
    expect_read(*result);
    const auto& objects = result->file->objects();
    ASSERT_EQ(objects.size(), 2u);
    EXPECT_EQ(kind_of(*objects[0]), c.kind);
    // This must stop the test when it fails, as the static_cast below is valid only for a real
    // wmxLine.
    ASSERT_EQ(kind_of(*objects[1]), std::type_index(typeid(wmxLine)));
    const auto& line = static_cast<const wmxLine&>(*objects[1]);
    // Had the first record taken more or fewer than 48 body bytes, this header and these
    // coordinates would be read from the wrong place.
    EXPECT_EQ(line.start().x(), 7);
    EXPECT_EQ(line.end().y(), 10);
  }
}

TEST(Dispatch, HolesComeAfterTheOtherFiguresAndTheirGroupIsNoObject) {
  auto result = read_file(MxdDrawing()
                              .line({}, {0, 0, 0}, {1, 1, 0})
                              .hole_group({}, 4.0, {{5, 6, 0}, {7, 8, 0}})
                              .circle({}, {0, 0, 0}, 3.0)
                              .build());
  expect_read(*result);
  const wmxFile& file = *result->file;
  EXPECT_EQ(file.num_hole_groups(), 1);
  ASSERT_EQ(file.num_objects(), 4);
  // Three records give four objects: the line, the circle and one object for each position of the
  // hole group. The holes go to the end although their record stood between the other two.
  const auto& objects = file.objects();
  EXPECT_EQ(kind_of(*objects[0]), std::type_index(typeid(wmxLine)));
  EXPECT_EQ(kind_of(*objects[1]), std::type_index(typeid(wmxArc)));
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    ASSERT_EQ(kind_of(*objects[2 + i]), std::type_index(typeid(wmxHole)));
    const auto& hole = static_cast<const wmxHole&>(*objects[2 + i]);
    EXPECT_EQ(hole.index(), i);
    // Both holes carry the header of their group, the second record, so a record number does not
    // identify a single hole. The circle keeps number 3 though it now precedes them.
    EXPECT_EQ(hole.header().record_num(), 2u);
    // The positions give x = 5 for index 0 and 5 + 2 = 7 for index 1, in table order.
    EXPECT_EQ(hole.position().x(), 5 + 2 * i);
  }
  EXPECT_EQ(static_cast<const wmxCurveObject&>(*objects[1]).header().record_num(), 3u);
}

TEST(Dispatch, HolesMadeBeforeAPositionOutOfRangeStay) {
  auto result = read_file(
      MxdDrawing().hole({}, 3, 1.0, 0).hole_position({1, 0, 0}).hole_position({2, 0, 0}).text_string("S").build());
  expect_read_error(*result);
  const wmxFile& file = *result->file;
  EXPECT_EQ(file.positions().size(), 2u) << "the table is read before the holes are made";
  EXPECT_EQ(file.num_objects(), 2);
  // The string table comes after the holes, so the failure ends the read before it. Callers that
  // see a failed read must expect such a partly filled file.
  EXPECT_THAT(file.strings(), IsEmpty());
}

TEST(Dispatch, ADimensionInfoAsTheLastRecordIsAGroupWithoutMembers) {
  auto result = read_file(
      MxdDrawing().line({}, {}, {0, 1, 0}).dim_info().hole_position({1, 2, 0}).text_string("after").build());
  expect_read(*result);
  const wmxFile& file = *result->file;
  // The group looks for members in the records after it, and here there are none. It has to stop
  // by the record count: taking the following bytes as a record header would eat into the
  // positions, and the two tables checked below would come out wrong.
  ASSERT_EQ(file.num_objects(), 2);
  ASSERT_EQ(kind_of(*file.objects()[1]), std::type_index(typeid(wmxDimensionGroup)));
  EXPECT_THAT(static_cast<const wmxDimensionGroup&>(*file.objects()[1]).members(), IsEmpty());
  EXPECT_EQ(file.positions().size(), 1u);
  EXPECT_THAT(file.strings(), ElementsAre(utString("after")));
}

TEST(Dispatch, ADimensionInfoRightAfterAGroupStartsTheNextGroup) {
  // The second dimension info ends one group and opens the next, so its header, already read when
  // the first group learns that it is over, must be handed on and not lost. The plain line then
  // ends the second group in the same way.
  auto result = read_file(MxdDrawing()
                              .dim_info()
                              .dim_line({.continue_flag = 1}, {}, {1, 0, 0})
                              .dim_info()
                              .dim_line({.continue_flag = 1}, {}, {2, 0, 0})
                              .line({}, {}, {3, 0, 0})
                              .build());
  expect_read(*result);
  const auto& objects = result->file->objects();
  ASSERT_EQ(objects.size(), 3u);
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    ASSERT_EQ(kind_of(*objects[i]), std::type_index(typeid(wmxDimensionGroup)));
    const auto& group = static_cast<const wmxDimensionGroup&>(*objects[i]);
    // The two dimension infos are the first and the third record of the file, which is where the 1
    // and the 3 in the names come from.
    EXPECT_EQ(group.name(), i == 0 ? utString("wx1") : utString("wx3"));
    EXPECT_EQ(group.members().size(), 1u);
  }
  EXPECT_EQ(kind_of(*objects[2]), std::type_index(typeid(wmxLine)));
}

TEST(Dispatch, TheRecordHeaderKeepsEveryFieldAsItsSignedWidthGivesIt) {
  auto result = read_file(MxdDrawing()
                              .line({.layer = 200,
                                     .colour = 0xFF,
                                     .style = 127,
                                     .end_point_type = 0x80,
                                     .status = 1,
                                     .command = 0xFFFF,
                                     .parent = 0x8000,
                                     .continue_flag = 0x7F,
                                     .line_type = 0xFE,
                                     .record_num = 0xFFFFFFFFu},
                                    {}, {})
                              .build());
  expect_read(*result);
  ASSERT_EQ(result->file->num_objects(), 1);
  const wmxAttributes& h = static_cast<const wmxCurveObject&>(*result->file->objects()[0]).header();
  EXPECT_EQ(h.type(), 2);
  // The byte 200 is read as signed: 200 - 256 = -56. The 16-bit fields follow the same rule, so
  // 0xFFFF gives -1 and 0x8000 gives -32768. The record number alone stays unsigned and keeps its
  // full 32-bit value.
  EXPECT_EQ(h.layer(), -56);
  EXPECT_EQ(h.colour(), -1);
  EXPECT_EQ(h.style(), 127);
  EXPECT_EQ(h.end_point_type(), -128);
  EXPECT_EQ(h.status(), 1);
  EXPECT_EQ(h.command(), -1);
  EXPECT_EQ(h.parent(), -32768);
  EXPECT_EQ(h.continue_flag(), 127);
  EXPECT_EQ(h.line_type(), -2);
  EXPECT_EQ(h.record_num(), 0xFFFFFFFFu);
  // The header refers back to the very file object that read it; addresses are compared here, so a
  // copy would not do.
  EXPECT_EQ(h.file(), result->file.get());
  EXPECT_EQ(h.invalid(), 0);
}

TEST(Tables, AStringTableCutShortKeepsTheStringsReadBeforeTheCut) {
  MxdDrawing drawing;
  drawing.text_string("first").text_string("second").text_string("third").font("F");
  MxdBytes bytes = drawing.build();
  // Three bytes before the font table is still inside the last string, so "third" is cut while the
  // two before it are whole.
  auto result = read_file(MxdBytes(bytes).truncate(drawing.fonts_offset() - 3));
  expect_read_error(*result);
  // The cut string must not appear in part: an entry joins the table only after it has been read
  // completely.
  EXPECT_THAT(result->file->strings(), ElementsAre(utString("first"), utString("second")));
  EXPECT_THAT(result->file->fonts(), IsEmpty());
}

TEST(Translators, EachObjectGivesTheTranslatorOfItsKind) {
  auto result = read_file(MxdDrawing()
                              .text({}, {.string_index = 0})
                              .line({}, {}, {1, 0, 0})
                              .dim_info()
                              .dim_line({.continue_flag = 1}, {}, {1, 0, 0})
                              .figure({.type = 22})
                              .hole_group({}, 1.0, {{0, 0, 0}})
                              .text_string("T")
                              .build());
  expect_read(*result);
  wmxFile& file = *result->file;
  // The order is that of the object list, not of the records written above: the dimension line is
  // inside its group and has no entry, and the hole comes last. The record of type 22 shares the
  // curve translator with lines and holes.
  const std::type_index expected[] = {typeid(wmxTextTranslator), typeid(wmxCurveTranslator),
                                      typeid(wmxGroupTranslator), typeid(wmxCurveTranslator),
                                      typeid(wmxCurveTranslator)};
  ASSERT_EQ(file.num_objects(), 5);
  trnabsContext context;
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    trnabsTranslatorcoPrf translator = file.make_translator(context, i);
    ASSERT_TRUE(translator);
    // Dereferencing inside typeid gives the class of the translator itself and not that of the
    // pointer.
    EXPECT_EQ(std::type_index(typeid(*translator)), expected[i]);
  }
  trnabsTranslatorcoPrf group = file.make_translator(context, 2);
  EXPECT_EQ(group->num_translators(), 1) << "the group holds its member's translator";
}

}  // namespace
