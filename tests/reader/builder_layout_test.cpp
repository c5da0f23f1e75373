// The test builder states the file's layout apart from the reader on purpose,
// so that one wrong constant cannot pass every test. Here the two statements
// are held to each other field by field, so that where they part is named
// at once instead of showing up as a failed read somewhere.
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "mxdbuild/mxd_records.h"
#include "reader/wmx_format.h"
#include "reader/wmx_input_buffer.h"

namespace {

// Each row sets a constant of the builder beside the reader's own. A row that fails is named by
// its trace and the others are still compared, so one run lists every difference in the table.
TEST(BuilderLayout, SizesAndOffsetsAreTheReaders) {
  struct Case {
    const char* name;
    std::size_t builder;
    int reader;
  };
  const Case cases[] = {
      {"header", mxd::header_bytes, header_bytes},
      {"layers", mxd::num_layers, num_layers},
      {"layer record", mxd::layer_record_bytes, layer_record_bytes},
      {"layer name", mxd::layer_name_bytes, wmx_layer::name.bytes},
      {"figure records start", mxd::figures_offset, figures_offset},
      {"record header", mxd::record_header_bytes, record_header_bytes},
      {"record body", mxd::body_bytes, record_body_bytes},
      {"record", mxd::record_bytes, record_bytes},
      {"hole position", mxd::hole_position_bytes, hole_position_bytes},
      {"group record", mxd::group_record_bytes, group_record_bytes},
      {"group element", mxd::group_element_bytes, group_element_bytes},
      {"group name", mxd::group_name_bytes, wmx_group::name.bytes},
      {"mark field", mxd::mark_bytes, wmx_header::mark.bytes},
      {"header text", mxd::header_text_offset, wmx_header::text.offset},
      {"font count", mxd::num_fonts_offset, wmx_header::num_fonts.offset},
      {"figure count", mxd::num_figures_offset, wmx_header::num_figures.offset},
      {"text-string count", mxd::num_strings_offset, wmx_header::num_strings.offset},
      {"group count", mxd::num_groups_offset, wmx_header::num_groups.offset},
      {"hole-position count", mxd::num_holes_offset, wmx_header::num_holes.offset},
      {"type", mxd::type_offset, wmx_record_header::type.offset},
      {"layer", mxd::layer_offset, wmx_record_header::layer.offset},
      {"colour", mxd::colour_offset, wmx_record_header::colour.offset},
      {"line style", mxd::style_offset, wmx_record_header::style.offset},
      {"continue flag", mxd::continue_flag_offset, wmx_record_header::continue_flag.offset},
      {"record number", mxd::record_num_offset, wmx_record_header::record_num.offset},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The reader's constants are ints. The cast gives both sides one type, and a negative constant
    // would turn into a huge number and fail.
    EXPECT_EQ(c.builder, static_cast<std::size_t>(c.reader));
  }
  // This compares the characters, since the two marks are separate arrays at different addresses.
  EXPECT_STREQ(mxd::mark, wmx_header::file_mark);
}

// Two things are checked: that each pair of codes agrees, and that the builder's codes together
// reach every kind of record the reader has a row for.
TEST(BuilderLayout, TypeCodesAreTheReadersEveryOne) {
  struct Case {
    int builder;
    int reader;
  };
  const Case cases[] = {
      {mxd::LINE, wmx_type::line},
      {mxd::CIRCLE, wmx_type::circle},
      {mxd::HOLE, wmx_type::hole},
      {mxd::STRING, wmx_type::string},
      {mxd::POINTS, wmx_type::points},
      {mxd::DIMLINE, wmx_type::dim_line},
      {mxd::DIMCIRCLE, wmx_type::dim_circle},
      {mxd::DIMSTRING, wmx_type::dim_string},
      {mxd::DIMARROW, wmx_type::dim_arrow},
      {mxd::HATCHLINE, wmx_type::hatch_line},
      {mxd::HATCHCIRCLE, wmx_type::hatch_circle},
      {mxd::FINISH, wmx_type::finish},
      {mxd::DIMINFOP, wmx_type::dim_info_p},
      {mxd::DIMINFOL, wmx_type::dim_info_l},
      {mxd::DIMINFOC, wmx_type::dim_info_c},
      {mxd::DIMINFO, wmx_type::dim_info},
      {mxd::HATCHINFO, wmx_type::hatch_info},
  };
  // The reader's row for each code. A set, so that codes sharing a row count once.
  std::set<int> rows;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.builder);
    EXPECT_EQ(c.builder, c.reader);
    rows.insert(wmx_record_kind_index(c.builder));
  }
  // -1 stands for a code without a row of its own and must not count as a kind. If no code gave
  // it, erasing does nothing.
  rows.erase(-1);
  EXPECT_EQ(rows.size(), static_cast<std::size_t>(num_record_kinds)) << "a kind the builder cannot write";
}

// A field as the reader reads one of its kind, from a cursor that holds that
// field alone: a read wider than the field fails, one narrower leaves bytes.
using FieldRead = std::function<std::string(wmxInputBuffer&, int bytes)>;

// The width argument is ignored by all these readers but the text one, because the others call a
// read whose width is fixed. Signs survive: a colour of -4 must come back as "-4".
const FieldRead kByte = [](wmxInputBuffer& in, int) { return std::to_string(in.read_byte()); };
const FieldRead kWord = [](wmxInputBuffer& in, int) { return std::to_string(in.read_word()); };
// The value must come back unsigned: the hole body's 4000000000 does not fit a signed 32-bit
// integer.
const FieldRead kDword = [](wmxInputBuffer& in, int) { return std::to_string(in.read_dword()); };
// The floats expected below, 1.5, 2.25 and 0.5, are exact in binary, so they print the same as the
// doubles given to number().
const FieldRead kReal32 = [](wmxInputBuffer& in, int) { return std::to_string(in.read_float()); };
const FieldRead kReal64 = [](wmxInputBuffer& in, int) { return std::to_string(in.read_double()); };
// The coordinates are joined by one space, the form the expected strings are built in.
const FieldRead kPoint2 = [](wmxInputBuffer& in, int) {
  const giPoint2 p = in.read_point2();
  return std::to_string(p.x()) + " " + std::to_string(p.y());
};
const FieldRead kPoint3 = [](wmxInputBuffer& in, int) {
  const giPoint3 p = in.read_point3();
  return std::to_string(p.x()) + " " + std::to_string(p.y()) + " " + std::to_string(p.z());
};
// Text needs the width, since the same read serves fields of different sizes. The view holds the
// text without its padding, so "WALLS" compares equal although its field is wider.
const FieldRead kText = [](wmxInputBuffer& in, int bytes) { return std::string(in.read_string(bytes).view()); };

// One field of a part: where the reader looks for it, how it reads it, and the text that must come
// out.
struct FieldCheck {
  wmxField field;
  FieldRead read;
  std::string expected;
};

// One piece of the file as the builder writes it, with the fields to look up in it. Offsets count
// from the start of the piece, not of the file.
struct Part {
  const char* name;
  std::function<void(MxdBytes&)> write;
  int part_bytes;  // what the reader takes the part to fill
  std::vector<FieldCheck> fields;
};

// Uses the same conversion as the readers above, so that both sides have six decimals: 1 gives
// "1.000000".
std::string number(double v) { return std::to_string(v); }

// Each part is written alone by the builder, then its total size and each listed field are checked
// with the reader's constants. Equal offsets alone would not show a value written in the wrong
// width or under the wrong field.
TEST(BuilderLayout, EveryPartPutsItsFieldsWhereTheReaderTakesThem) {
  namespace h = wmx_record_header;
  // The ten values all differ, so two fields that change places are noticed, and the negative ones
  // show whether the sign is kept. The builder is also passed a 1 as its last argument, yet the
  // record number must be the 77 given here.
  const MxdRecordHeader header{.layer = 3,
                               .colour = -4,
                               .style = 5,
                               .end_point_type = 6,
                               .status = 7,
                               .command = -8,
                               .parent = 9,
                               .continue_flag = 1,
                               .line_type = 2,
                               .record_num = 77};
  // Again no two values are alike, and the fractions are exact in binary, so float fields compare
  // without rounding.
  const MxdText text{
      .position = {7.5, -8.5}, .string_index = 3, .font_index = -1, .char_width = 1.5f, .height = 2.25f, .angle = 0.5f};
  // Two parts vary in size. The table entry "iso" has length 4, one more than its letters, so it
  // ends 4 bytes after its text offset. The group record with 3 elements is followed by room for 3
  // of them, though only its name and count are read back.
  const Part parts[] = {
      {"file header",
       [](MxdBytes& out) {
         // The counts are 1, 2, 3, -4 and 5, so a count stored in a neighbour's place cannot pass.
         mxd::file_header(out, {.num_figures = 1, .num_holes = 2, .num_strings = 3, .num_fonts = -4, .num_groups = 5});
       },
       header_bytes,
       {{wmx_header::mark, kText, "$mxd$"},
        {wmx_header::num_fonts, kWord, "-4"},
        {wmx_header::num_figures, kDword, "1"},
        {wmx_header::num_strings, kWord, "3"},
        {wmx_header::num_groups, kWord, "5"},
        {wmx_header::num_holes, kDword, "2"}}},
      {"layer record",
       [](MxdBytes& out) { mxd::layer_record(out, "WALLS", -3); },
       layer_record_bytes,
       {{wmx_layer::name, kText, "WALLS"}, {wmx_layer::state, kWord, "-3"}}},
      {"record header",
       [&](MxdBytes& out) { mxd::record_header(out, header, mxd::DIMARROW, 1); },
       record_header_bytes,
       {{h::type, kByte, std::to_string(mxd::DIMARROW)},
        {h::layer, kByte, "3"},
        {h::colour, kByte, "-4"},
        {h::style, kByte, "5"},
        {h::end_point_type, kByte, "6"},
        {h::status, kByte, "7"},
        {h::command, kWord, "-8"},
        {h::parent, kWord, "9"},
        {h::continue_flag, kByte, "1"},
        {h::line_type, kByte, "2"},
        {h::record_num, kDword, "77"}}},
      {"line body",
       [](MxdBytes& out) {
         // Six different coordinates tell the start from the end and each axis from the others. As
         // for the other bodies, the size must be that of a full record body, however few bytes
         // the fields take.
         mxd::line_body(out, {1, 2, 3}, {4, 5, 6});
       },
       record_body_bytes,
       {{wmx_line_body::start, kPoint3, number(1) + " " + number(2) + " " + number(3)},
        {wmx_line_body::end, kPoint3, number(4) + " " + number(5) + " " + number(6)}}},
      {"circle body",
       [](MxdBytes& out) {
         // Radius, start angle and end angle are all doubles, so only their values 4, 5 and 6 can
         // show a wrong order.
         mxd::circle_body(out, {1, 2, 3}, 4, 5, 6);
       },
       record_body_bytes,
       {{wmx_circle_body::centre, kPoint3, number(1) + " " + number(2) + " " + number(3)},
        {wmx_circle_body::radius, kReal64, number(4)},
        {wmx_circle_body::start_angle, kReal64, number(5)},
        {wmx_circle_body::end_angle, kReal64, number(6)}}},
      {"hole body",
       [](MxdBytes& out) { mxd::hole_body(out, -2, 2.5, 4000000000u); },
       record_body_bytes,
       {{wmx_hole_body::num_holes, kWord, "-2"},
        {wmx_hole_body::diameter, kReal64, number(2.5)},
        {wmx_hole_body::first_position, kDword, "4000000000"}}},
      {"text body",
       [&](MxdBytes& out) { mxd::text_body(out, text); },
       record_body_bytes,
       {{wmx_text_body::position, kPoint2, number(7.5) + " " + number(-8.5)},
        {wmx_text_body::string_index, kWord, "3"},
        {wmx_text_body::font_index, kWord, "-1"},
        {wmx_text_body::char_width, kReal32, number(1.5)},
        {wmx_text_body::height, kReal32, number(2.25)},
        {wmx_text_body::angle, kReal32, number(0.5)}}},
      {"arrow body",
       [](MxdBytes& out) {
         mxd::arrow_body(out, {1, 2}, {3, 4}, {5, 6});
       },
       record_body_bytes,
       {{wmx_arrow_body::tip, kPoint2, number(1) + " " + number(2)},
        {wmx_arrow_body::barb1, kPoint2, number(3) + " " + number(4)},
        {wmx_arrow_body::barb2, kPoint2, number(5) + " " + number(6)}}},
      {"hole position",
       [](MxdBytes& out) {
         mxd::hole_position(out, {1, 2, 3});
       },
       hole_position_bytes,
       {{wmx_hole_position::x, kReal64, number(1)},
        {wmx_hole_position::y, kReal64, number(2)},
        {wmx_hole_position::z, kReal64, number(3)}}},
      {"table entry",
       [](MxdBytes& out) { mxd::table_entry(out, "iso"); },
       wmx_table_entry::text.offset + 4,
       {{wmx_table_entry::length, kWord, "4"}, {{wmx_table_entry::text.offset, 4, "text"}, kText, "iso"}}},
      {"group record",
       [](MxdBytes& out) { mxd::group_record(out, "G", 3); },
       group_record_bytes + 3 * group_element_bytes,
       {{wmx_group::name, kText, "G"}, {wmx_group::num_elements, kWord, "3"}}},
  };
  for (const Part& part : parts) {
    SCOPED_TRACE(part.name);
    // A new buffer for each part makes offset 0 the start of that part.
    MxdBytes bytes;
    part.write(bytes);
    // A wrong size does not stop the check, so the fields of the part are still compared.
    EXPECT_EQ(bytes.size(), static_cast<std::size_t>(part.part_bytes));
    for (const FieldCheck& f : part.fields) {
      SCOPED_TRACE(f.field.name);
      // The cursor below points straight into the bytes, so a field past their end must stop the
      // test before it is made.
      ASSERT_LE(static_cast<std::size_t>(f.field.end()), bytes.size());
      // The cursor covers the field and nothing else. A four-byte read on a two-byte field
      // therefore fails instead of running into the next field, and a two-byte read on a four-byte
      // field leaves 2 bytes over.
      wmxInputBuffer in(bytes.bytes().data() + f.field.offset, static_cast<std::size_t>(f.field.bytes));
      EXPECT_EQ(f.read(in, f.field.bytes), f.expected);
      EXPECT_FALSE(in.failed()) << "the read is wider than the field";
      EXPECT_EQ(in.bytes_left(), 0u) << "the read is narrower than the field";
    }
  }
}

}  // namespace
