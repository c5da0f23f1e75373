// mxdinfo's inspection of built drawings: the sections, tables and records of
// a good file, and for files cut or corrupted in each section exactly where
// the read fails: the byte offset, the section, the record, the field and the
// reader's own message.
#include <optional>
#include <sstream>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "inspection.h"
#include "mxdbuild/mxd_drawing.h"
#include "report.h"
#include "wmx_test_support.h"

namespace {

// Puts the bytes in a temporary file, since the inspection takes a path, and hands back the result
// by value. The tests below reach the inspection through here, so damaged files go through the
// same reading as good ones.
mxdinfo::Inspection inspect_bytes(const MxdBytes& bytes) {
  wmxtest::TempFile file(bytes.bytes());
  mxdinfo::Inspection in = mxdinfo::inspect(file.path());
  // The temporary file's path is replaced by a fixed name, so a report made from the result does
  // not change with where the file was written.
  in.path = "drawing.mxd";
  return in;
}

// The report as one string. With records left false it serves the checks on how the report ends;
// tests that look for the lines of single records pass true.
std::string text_of(const mxdinfo::Inspection& in, bool records = false) {
  std::ostringstream out;
  mxdinfo::write_text(in, {records}, out);
  return out.str();
}

// The drawing that the good-file test and most of the cut tests share. Its order matters to them:
// record 5 must stay the DIMLINE, "Door" must stay the first string with "10" after it, and there
// must be nine records, two hole positions, one font and one group. A change here shifts the
// offsets and counts written out in those tests.
MxdDrawing every_kind() {
  MxdDrawing d;
  d.layer(3, "WALLS", 1).layer(5, "DIMS", 1);
  // Layer 3 gets the line, the circle and the hole group, the 3 that the WALLS row of the report
  // shows. The figure of type 22 goes on layer 200, outside the two named layers.
  d.line({.layer = 3}, {0, 0, 0}, {10, 0, 0})
      .circle({.layer = 3, .style = 5}, {5, 5, 0}, 2)
      .hole_group({.layer = 3}, 2.0, {{1, 1, 0}, {2, 2, 0}})
      .text({.layer = 5}, {.string_index = 0, .char_width = 1})
      .dim_info({.layer = 5})
      .dim_line({.layer = 5, .continue_flag = 1}, {0, -2, 0}, {10, -2, 0})
      .dim_arrow({.layer = 5, .continue_flag = 1}, {0, -2}, {1, -1.5}, {1, -2.5})
      .dim_text({.layer = 5}, {.string_index = 1, .char_width = 1})
      .figure({.type = 22, .layer = 200})
      .text_string("Door")
      .text_string("10")
      .font("iso")
      .group("G", 1);
  return d;
}

TEST(Inspection, AGoodFileGivesEverySectionWithItsOffsetAndSize) {
  const MxdDrawing drawing = every_kind();
  const MxdBytes bytes = drawing.build();
  // Four bytes are appended to a copy, after the last section. The inspection must still succeed,
  // end at the size of the drawing itself and count the four bytes in the file's size alone.
  const mxdinfo::Inspection in = inspect_bytes(MxdBytes(bytes).raw("tail"));
  ASSERT_TRUE(in.read);
  EXPECT_FALSE(in.failure);
  struct Expected {
    wmxSection section;
    std::size_t offset, size;
  };
  // The sections in file order. The layers are 256 entries of 64 bytes, so the figures start at
  // 8192 + 16384 = 24576. A hole position is three doubles, 24 bytes, and the one group is 124
  // bytes plus 8 for its single extra element.
  const Expected expected[] = {
      {wmxSection::header, 0, 8192},
      {wmxSection::layers, 8192, 16384},
      {wmxSection::figures, 24576, 9 * 64},
      {wmxSection::hole_positions, drawing.holes_offset(), 2 * 24},
      {wmxSection::text_strings, drawing.strings_offset(), drawing.fonts_offset() - drawing.strings_offset()},
      {wmxSection::fonts, drawing.fonts_offset(), drawing.groups_offset() - drawing.fonts_offset()},
      {wmxSection::groups, drawing.groups_offset(), 124 + 8},
  };
  // Must stop the test on a mismatch, because the loop below indexes the expected rows by the
  // number of sections found.
  ASSERT_EQ(in.sections.size(), std::size(expected));
  for (std::size_t i = 0; i < in.sections.size(); ++i) {
    SCOPED_TRACE(wmx_section_name(expected[i].section));
    EXPECT_EQ(in.sections[i].section, expected[i].section);
    EXPECT_EQ(in.sections[i].offset, expected[i].offset);
    EXPECT_EQ(in.sections[i].size, expected[i].size);
  }
  EXPECT_EQ(in.end_offset, bytes.size());
  EXPECT_EQ(in.file_bytes, std::optional<std::uint64_t>(bytes.size() + 4));
  EXPECT_EQ(in.table(wmxSection::hole_positions).entries, 2);
  EXPECT_EQ(in.table(wmxSection::text_strings).entries, 2);
  EXPECT_EQ(in.table(wmxSection::fonts).entries, 1);
  EXPECT_EQ(in.table(wmxSection::groups).entries, 1);

  // Every record, group members included, at its own offset.
  ASSERT_EQ(in.records.size(), 9u);
  // The index counts from 0 and the builder's own record numbers from 1, so record 0 carries
  // number 1. The header is optional and is asserted before it is read through.
  for (unsigned int i = 0; i < 9; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(in.records[i].index, i);
    EXPECT_EQ(in.records[i].offset, MxdDrawing::record_offset(i));
    ASSERT_TRUE(in.records[i].header);
    EXPECT_EQ(in.records[i].header->record_num(), i + 1);
  }
  const std::string text = text_of(in, true);
  EXPECT_THAT(text, ::testing::HasSubstr("      3  WALLS                   3\n"));
  // The layer is a signed byte here: 200 reads as 200 - 256 = -56, which is no layer, so the
  // record is counted under "none".
  EXPECT_THAT(text, ::testing::HasSubstr("   none                          1\n")) << "the layer byte 200 reads negative";
  EXPECT_THAT(text, ::testing::HasSubstr("     59  DIMINFO        group head              1\n"));
  EXPECT_THAT(text, ::testing::HasSubstr("     22  HATCHLINE      unsupported             1\n"));
  // Record 1 lies one record of 64 bytes after the first: 24576 + 64 = 24640. The spaces are part
  // of the check, so a changed column width in the report breaks these lines.
  EXPECT_THAT(text, ::testing::HasSubstr("         1       24640     3  CIRCLE              3  wx2                0     5    0.6\n"));
  // The row for the appended bytes: it starts where the drawing ends and is 4 long. The offset is
  // right-aligned in 12 columns, so one of five digits gets seven spaces before it.
  EXPECT_THAT(text, ::testing::HasSubstr("  (not read)      " + std::string(12 - std::to_string(bytes.size()).size(), ' ') +
                                             std::to_string(bytes.size()) + "           4\n"));
  EXPECT_THAT(text, ::testing::EndsWith("read: the whole file\n"));
}

// The text report goes to a terminal: a layer name (Windows-1252 bytes) and
// a file name must not reach it with their control characters raw. The
// JSON has escapes of its own for them.
TEST(Report, ShowsTheControlCharactersOfNamesInTextAndEscapesThemInJson) {
  MxdDrawing d;
  d.layer(3, "R\x1b[31mED\a\r\x81", 1).line({.layer = 3}, {0, 0, 0}, {1, 0, 0});
  mxdinfo::Inspection in = inspect_bytes(d.build());
  // Set after the inspection, so no file of this name has to exist on disk.
  in.path = "in\x1b]0;t\a\x9b.mxd";  // not UTF-8: 0x9B is a C1 control on its own
  const std::string text = text_of(in, true);
  EXPECT_THAT(text, ::testing::StartsWith("in\\x1b]0;t\\x07\\x9b.mxd: "));
  EXPECT_THAT(text, ::testing::HasSubstr("\n       3  R\\x1b[31mED\\x07\\x0d\\u0081            1\n"));
  EXPECT_THAT(text, ::testing::HasSubstr("\n         0       24576     2  LINE                3  wx1 "));
  // Searches the whole report, not just the two lines matched above. The newline is left out of
  // the set because the report ends its own lines with it.
  EXPECT_EQ(text.find_first_of("\x1b\a\r"), std::string::npos);

  std::ostringstream json;
  mxdinfo::write_json(in, {true}, json);
  // The file name is not UTF-8, so its bytes are taken as Windows-1252 (0x9B is U+203A there).
  EXPECT_THAT(json.str(), ::testing::HasSubstr("\"file\": \"in\\u001b]0;t\\u0007\u203a.mxd\""));
  EXPECT_THAT(json.str(), ::testing::HasSubstr("\"name\": \"R\\u001b[31mED\\u0007\\r\\u0081\""));
}

// One damaged file and the failure it must give. The cases fill the members by position, so their
// order here must match the tables below.
struct Broken {
  const char* name;
  MxdBytes bytes;
  // Counted from the start of the file, and the place where the failing read began, which can lie
  // before the cut.
  std::size_t offset;
  wmxSection section;
  // The index from 0, not the number stored in the record; empty for a failure outside the
  // figures.
  std::optional<unsigned int> record;
  const char* field;
  const char* message;
  const char* place;  // as the failure line names it
};

// Checks the failure's members first, then the line made from them, then that the text report ends
// with that line. The assertion on the failure leaves just this function, so the remaining cases
// of the table still run.
void expect_fails_at(const Broken& c) {
  SCOPED_TRACE(c.name);
  const mxdinfo::Inspection in = inspect_bytes(c.bytes);
  EXPECT_FALSE(in.read);
  ASSERT_TRUE(in.failure);
  const mxdinfo::Failure& f = *in.failure;
  EXPECT_EQ(f.offset, c.offset);
  // The std::string makes this a comparison of characters, and a mismatch prints the sections'
  // names.
  EXPECT_EQ(wmx_section_name(f.section), std::string(wmx_section_name(c.section)));
  EXPECT_EQ(f.record, c.record);
  EXPECT_EQ(f.field, c.field);
  EXPECT_EQ(f.message, c.message);
  EXPECT_EQ(f.place(), c.place);
  char hex[32];
  // For example, 24640 is 0x6040, so the line begins "read fails at byte 24640 (0x6040): ".
  std::snprintf(hex, sizeof hex, "0x%zx", c.offset);
  const std::string line = "read fails at byte " + std::to_string(c.offset) + " (" + hex + "): " + c.place + ": " +
                           c.message;
  EXPECT_EQ(mxdinfo::failure_line(f), line);
  EXPECT_THAT(text_of(in), ::testing::EndsWith(line + "\n"));
}

// Numbers start at 100 so that they differ from the indexes: record 17 carries 117 and is named
// wx117. A test can then tell which of the two a message uses.
MxdDrawing lines(int n) {
  MxdDrawing d;
  for (int i = 0; i < n; ++i) d.line({.record_num = static_cast<std::uint32_t>(100 + i)}, {0, 0, 0}, {1, 2, 0});
  return d;
}

TEST(Inspection, FilesCutInEachSectionFailWhereTheFirstReadCameUpShort) {
  const MxdDrawing every = every_kind();
  // Kept const and copied for each case, since every cut has to start from the full file.
  const MxdBytes whole = every.build();
  const std::size_t positions = every.holes_offset();
  const std::size_t strings = every.strings_offset();
  const std::size_t fonts = every.fonts_offset();
  const std::size_t groups = every.groups_offset();
  // A value cut in the middle is reported at its first byte: with 3 bytes left of a LINE's end
  // point, the failure is at body + 24, not body + 27. The same goes for layer 255, cut at its
  // byte 54 but reported at 18, where its unread bytes begin. A skip over text is reported at the
  // cut itself.
  const Broken cases[] = {
      // The mark's first byte comes up short and reads as a NUL: the field's final skip fails.
      {"EmptyFile", MxdBytes(), 0, wmxSection::header, {}, "mark", "stream found dead while skipping data",
       "header, mark"},
      {"CutInTheFigureCount", MxdBytes(whole).truncate(282), 280, wmxSection::header, {}, "figure count",
       "stream found dead while reading word", "header, figure count"},
      {"CutInTheLayers", MxdBytes(whole).truncate(24576 - 10), 8192 + 255 * 64 + 18, wmxSection::layers, {},
       "unread bytes", "Unexpected data in file", "layer 255, unread bytes"},
      {"CutInARecordBody", lines(20).build().truncate(MxdDrawing::body_offset(17) + 24 + 3),
       MxdDrawing::body_offset(17) + 24, wmxSection::figures, 17u, "end point",
       "stream found dead while reading double", "figure record 17 (wx117, LINE), end point"},
      {"CutInARecordHeader", lines(8).build().truncate(MxdDrawing::record_offset(5) + 1),
       MxdDrawing::record_offset(5) + 1, wmxSection::figures, 5u, "layer", "stream found dead while reading byte",
       "figure record 5, layer"},
      {"CutInADimensionGroupsMember", MxdBytes(whole).truncate(MxdDrawing::body_offset(5) + 30),
       MxdDrawing::body_offset(5) + 24, wmxSection::figures, 5u, "end point",
       "stream found dead while reading double", "figure record 5 (wx6, DIMLINE), end point"},
      {"FewerRecordsThanCounted", lines(1).num_figures(2).build(), MxdDrawing::record_offset(1),
       wmxSection::figures, 1u, "type", "stream found dead while reading byte", "figure record 1, type"},
      {"CutInAHolePosition", MxdBytes(whole).truncate(positions + 24 + 12), positions + 24 + 8,
       wmxSection::hole_positions, {}, "y", "stream found dead while reading double", "hole position 1, y"},
      // "Door" takes 2 + 5 bytes; the cut falls after the 1 of "10".
      {"CutInATextString", MxdBytes(whole).truncate(strings + 2 + 5 + 3), strings + 2 + 5 + 3,
       wmxSection::text_strings, {}, "text", "stream found dead while skipping data", "text string 1, text"},
      {"CutInAFontLength", MxdBytes(whole).truncate(fonts + 1), fonts, wmxSection::fonts, {}, "length",
       "stream found dead while reading char", "font 0, length"},
      {"CutInAGroupsLastElement", MxdBytes(whole).truncate(whole.size() - 1), groups + 124 + 6,
       wmxSection::groups, {}, "extra elements", "Unexpected data in file", "group 0, extra elements"},
  };
  for (const Broken& c : cases) expect_fails_at(c);
}

TEST(Inspection, FilesCorruptedInEachSectionFailAtTheFieldThatIsWrong) {
  // Empty tables take no bytes, so in a drawing without figures or holes the strings start at
  // 24576. The string "S" takes 2 bytes of length and 2 of text with its NUL, which puts the
  // font's length at 24576 + 4 and its text 2 further on.
  const Broken cases[] = {
      {"WrongMark", MxdDrawing().header_raw(0, std::string("$MXD$\0", 6)).build(), 0, wmxSection::header, {},
       "mark", "Invalid file format - mark is wrong", "header, mark"},
      {"HeaderTextWithoutNul", MxdDrawing().header_raw(10, std::string(260, 'x')).build(), 10, wmxSection::header,
       {}, "header text", "read_string expecting null terminator", "header, header text"},
      {"LayerNameWithoutNul", MxdDrawing().layer(3, "SIXTEEN_CHARS_XX", 0).build(), 8192 + 3 * 64,
       wmxSection::layers, {}, "name", "read_string expecting null terminator", "layer 3, name"},
      {"HoleBeyondThePositionTable", MxdDrawing().line({}, {}, {1, 0, 0}).hole({}, 3, 1.0, 5).build(),
       MxdDrawing::body_offset(1) + 22, wmxSection::figures, 1u, "first position",
       "Hole position index out of range", "figure record 1 (wx2, HOLE), first position"},
      {"HoleGroupsAskingTooMuch",
       [] {
         MxdDrawing d;
         // No record is too large alone: the first two ask for 65534 holes together and pass, and
         // the third brings the sum to 98301. The failure at record 2 shows that the count runs
         // across records.
         for (int g = 0; g < 3; ++g) d.hole({}, 32767, 1.0, 0);
         return d.hole_position({}).build();
       }(),
       MxdDrawing::body_offset(2) + 1, wmxSection::figures, 2u, "hole count",
       "More holes than the hole-position table can carry", "figure record 2 (wx3, HOLE), hole count"},
      {"StringWithoutNul", MxdDrawing().text_string_raw(2, "ab").build(), 24576 + 2, wmxSection::text_strings, {},
       "text", "read_string expecting null terminator", "text string 0, text"},
      {"FontOfNegativeLength", MxdDrawing().text_string("S").font_raw(-2, "F").build(), 24576 + 4 + 2,
       wmxSection::fonts, {}, "text", "invalid string length", "font 0, text"},
      {"GroupNameWithoutNul", MxdDrawing().font("F").group("SIXTEEN_CHARS_XX").build(), 24576 + 4, wmxSection::groups,
       {}, "name", "read_string expecting null terminator", "group 0, name"},
  };
  for (const Broken& c : cases) expect_fails_at(c);
}

// The field table names places, the readers read: cut a file at any byte of
// a field and the read must come up short inside that same field, whatever
// the kind of record or section. A reader whose reads straddled two fields of
// the table, or that read them in another order, would be named wrongly here.
TEST(Inspection, EveryCutFallsInTheFieldTheTableListsAtThatByte) {
  struct Kind {
    const char* name;
    MxdDrawing drawing;  // the record under test is the first one, another follows
  };
  const MxdPoint3 p{1, 2, 3};
  const Kind kinds[] = {
      {"LINE", MxdDrawing().line({}, p, p)},
      {"CIRCLE", MxdDrawing().circle({}, p, 2, 0, 1)},
      {"HOLE", MxdDrawing().hole({}, 0, 2, 0)},
      {"STRING", MxdDrawing().text({}, {.char_width = 1})},
      {"DIMARROW", MxdDrawing().dim_arrow({}, {0, 0}, {1, 1}, {1, -1})},
      {"DIMINFO", MxdDrawing().dim_info()},
      {"HATCHLINE", MxdDrawing().figure({.type = 22})},
  };
  for (const Kind& k : kinds) {
    SCOPED_TRACE(k.name);
    // The line is added to a copy, because the builder's calls change the drawing they are made on
    // and the kinds are const.
    const MxdBytes bytes = MxdDrawing(k.drawing).line({}, p, p).build();
    // The record's first byte is its type, read as signed whatever the platform's plain char is. A
    // type without an index in the kinds table falls back to 0, which is then used to ask for the
    // body's fields.
    const int type = wmx_record_kind_index(static_cast<signed char>(bytes.bytes()[24576])) >= 0
                         ? static_cast<signed char>(bytes.bytes()[24576])
                         : 0;
    // The cut leaves exactly this many bytes of the first record, so byte number "at" is the first
    // one missing and its field is the one that must be named. At 0 the record is gone entirely,
    // while the header still counts it.
    for (int at = 0; at < record_bytes; ++at) {
      SCOPED_TRACE(at);
      const mxdinfo::Inspection in = inspect_bytes(MxdBytes(bytes).truncate(24576 + static_cast<std::size_t>(at)));
      ASSERT_TRUE(in.failure);
      EXPECT_EQ(in.failure->record, 0u);
      // The header and the body have field lists of their own, each counted from its own start, so
      // the header's length is taken off for a byte in the body.
      const char* expected = at < record_header_bytes ? wmx_field_at(wmx_record_header_fields(), at)
                                                      : wmx_field_at(wmx_body_fields(type), at - record_header_bytes);
      EXPECT_EQ(in.failure->field, expected);
      // A bound, not an equality: a read of several bytes may begin before the cut, but the first
      // read to come up short cannot begin after it.
      EXPECT_LE(in.failure->offset, 24576u + static_cast<unsigned>(at));
    }
  }
  // The sections around the records, cut at every byte of their fields.
  MxdDrawing tables;
  // One entry in each table, so that each stretch below covers a single entry and its fields can
  // be counted from that entry's start.
  tables.hole_position({1, 2, 3}).text_string("abc").font("iso").group("G", 1).line({}, p, p);
  const MxdBytes whole = tables.build();
  struct Stretch {
    const char* name;
    std::size_t from, to;
    wmxFieldList fields;
    std::size_t start;  // where the entry the fields are counted from begins
  };
  // Each range runs from the first byte to one past the last. The string "abc" gives 6 cuts, 2 for
  // the length and 4 for the text with its NUL; the group gives 124 + 8 = 132.
  const Stretch stretches[] = {
      {"header", 0, 620, wmx_header_fields(), 0},
      {"layer", 8192, 8192 + 64, wmx_layer_fields(), 8192},
      {"hole position", tables.holes_offset(), tables.holes_offset() + 24, wmx_hole_position_fields(),
       tables.holes_offset()},
      {"text string", tables.strings_offset(), tables.fonts_offset(), wmx_table_entry_fields(), tables.strings_offset()},
      {"group", tables.groups_offset(), whole.size(), wmx_group_fields(), tables.groups_offset()},
  };
  for (const Stretch& s : stretches) {
    SCOPED_TRACE(s.name);
    for (std::size_t at = s.from; at < s.to; ++at) {
      SCOPED_TRACE(at);
      // Cutting at this byte leaves all earlier sections whole, so the read gets as far as the
      // stretch under test before it fails.
      const mxdinfo::Inspection in = inspect_bytes(MxdBytes(whole).truncate(at));
      ASSERT_TRUE(in.failure);
      // No stretch starts its cuts before the entry itself, so the unsigned subtraction cannot
      // wrap.
      EXPECT_EQ(in.failure->field, wmx_field_at(s.fields, static_cast<long long>(at - s.start)));
    }
  }
}

}  // namespace
