// The facts of the WinMAX format in one place: the sections, the sizes and
// offsets of their fields, the record type codes and the one table of record
// kinds that the dispatch, the dimension groups, the messages and the
// inspector all look codes up in. A file is little-endian throughout.
#pragma once

#include <cstddef>
#include <cstdint>

// Sections follow one another with nothing between them; there is no section
// table, so each starts where the counts before it say the last one ends.
enum class wmxSection : std::uint8_t { header, layers, figures, hole_positions, text_strings, fonts, groups };
constexpr int num_sections = 7;
const char* wmx_section_name(wmxSection section);

constexpr int header_bytes = 8192;
constexpr int num_layers = 256;
constexpr int layer_record_bytes = 64;
constexpr int figures_offset = header_bytes + num_layers * layer_record_bytes;
constexpr int record_header_bytes = 16;
constexpr int record_body_bytes = 48;
constexpr int record_bytes = record_header_bytes + record_body_bytes;
constexpr int group_record_bytes = 124;  // then an element for each extra one it counts
constexpr int num_fixed_group_elements = 4;

// The widths of the kinds of field; a point is its binary64 coordinates.
constexpr int char_bytes = 1;
constexpr int word_bytes = 2;
constexpr int dword_bytes = 4;
constexpr int real32_bytes = 4;
constexpr int real64_bytes = 8;
constexpr int point2_bytes = 2 * real64_bytes;
constexpr int point3_bytes = 3 * real64_bytes;
constexpr int hole_position_bytes = point3_bytes;
constexpr int group_element_bytes = dword_bytes + 2 * word_bytes;

// Where a field lies in what holds it (a section's entry, a record header or
// body), and what a place in a file is called when it is named. The readers
// read each part's fields below in the order given; a test holds them to it.
struct wmxField {
  int offset;
  int bytes;  // 0: to the end of what holds it
  const char* name;
  constexpr int end() const { return offset + bytes; }
};
// Each field starts where the one before it ends: only the widths are given.
constexpr wmxField wmx_field_after(const wmxField& before, int bytes, const char* name) {
  return {before.end(), bytes, name};
}
// The stretch from the end of `before` to `end`.
constexpr wmxField wmx_field_up_to(const wmxField& before, int end, const char* name) {
  return {before.end(), end - before.end(), name};
}

// Fields the reader takes only to check the file are numbered in their order.
namespace wmx_header {
constexpr char file_mark[] = "$mxd$";
constexpr wmxField mark{0, sizeof file_mark, "mark"};  // with its NUL
constexpr wmxField word1 = wmx_field_after(mark, word_bytes, "uninterpreted word");
constexpr wmxField word2 = wmx_field_after(word1, word_bytes, "uninterpreted word");
constexpr wmxField text = wmx_field_after(word2, 260, "header text");  // not interpreted, but must hold a NUL
constexpr wmxField word3 = wmx_field_after(text, word_bytes, "uninterpreted word");
constexpr wmxField byte1 = wmx_field_after(word3, char_bytes, "uninterpreted byte");
constexpr wmxField char1 = wmx_field_after(byte1, char_bytes, "uninterpreted char");
// The three word counts are signed: 0xFFFF is -1, an empty table.
constexpr wmxField num_fonts = wmx_field_after(char1, word_bytes, "font count");
constexpr wmxField dword1 = wmx_field_after(num_fonts, dword_bytes, "uninterpreted dword");
constexpr wmxField num_figures = wmx_field_after(dword1, dword_bytes, "figure count");
constexpr wmxField num_strings = wmx_field_after(num_figures, word_bytes, "text-string count");
constexpr wmxField num_groups = wmx_field_after(num_strings, word_bytes, "group count");
constexpr wmxField gap = wmx_field_after(num_groups, 316, "unread bytes");
constexpr wmxField num_holes = wmx_field_after(gap, dword_bytes, "hole-position count");
constexpr wmxField tail = wmx_field_up_to(num_holes, header_bytes, "unread bytes");
}  // namespace wmx_header

namespace wmx_layer {
constexpr wmxField name{0, 16, "name"};
constexpr wmxField state = wmx_field_after(name, word_bytes, "state");
constexpr wmxField tail = wmx_field_up_to(state, layer_record_bytes, "unread bytes");
}  // namespace wmx_layer

namespace wmx_record_header {
constexpr wmxField type{0, char_bytes, "type"};
constexpr wmxField layer = wmx_field_after(type, char_bytes, "layer");
constexpr wmxField colour = wmx_field_after(layer, char_bytes, "colour");
constexpr wmxField style = wmx_field_after(colour, char_bytes, "line style");
constexpr wmxField end_point_type = wmx_field_after(style, char_bytes, "end point type");
constexpr wmxField status = wmx_field_after(end_point_type, char_bytes, "status");
constexpr wmxField command = wmx_field_after(status, word_bytes, "command");
constexpr wmxField parent = wmx_field_after(command, word_bytes, "parent");
constexpr wmxField continue_flag = wmx_field_after(parent, char_bytes, "continue flag");
constexpr wmxField line_type = wmx_field_after(continue_flag, char_bytes, "line type");
constexpr wmxField record_num = wmx_field_after(line_type, dword_bytes, "record number");
}  // namespace wmx_record_header

// Body offsets are from the first byte after the record header.
namespace wmx_line_body {  // LINE, DIMLINE
constexpr wmxField start{0, point3_bytes, "start point"};
constexpr wmxField end = wmx_field_after(start, point3_bytes, "end point");
}  // namespace wmx_line_body

namespace wmx_circle_body {  // CIRCLE, DIMCIRCLE
constexpr wmxField centre{0, point3_bytes, "centre"};
constexpr wmxField radius = wmx_field_after(centre, real64_bytes, "radius");
constexpr wmxField start_angle = wmx_field_after(radius, real64_bytes, "start angle");
constexpr wmxField end_angle = wmx_field_after(start_angle, real64_bytes, "end angle");
}  // namespace wmx_circle_body

namespace wmx_hole_body {  // packed without alignment
constexpr wmxField byte1{0, char_bytes, "uninterpreted byte"};
constexpr wmxField num_holes = wmx_field_after(byte1, word_bytes, "hole count");  // signed
constexpr wmxField byte2 = wmx_field_after(num_holes, char_bytes, "uninterpreted byte");
constexpr wmxField byte3 = wmx_field_after(byte2, char_bytes, "uninterpreted byte");
constexpr wmxField diameter = wmx_field_after(byte3, real64_bytes, "diameter");
constexpr wmxField real1 = wmx_field_after(diameter, real64_bytes, "uninterpreted double");
constexpr wmxField byte4 = wmx_field_after(real1, char_bytes, "uninterpreted byte");
constexpr wmxField first_position = wmx_field_after(byte4, dword_bytes, "first position");
constexpr wmxField byte5 = wmx_field_after(first_position, char_bytes, "uninterpreted byte");
constexpr wmxField tail = wmx_field_after(byte5, 19, "uninterpreted bytes");  // skipped, not read
constexpr wmxField word1 = wmx_field_after(tail, word_bytes, "uninterpreted word");
}  // namespace wmx_hole_body

namespace wmx_text_body {  // STRING, DIMSTRING; the reals are binary32
constexpr wmxField position{0, point2_bytes, "position"};
constexpr wmxField bytes1 = wmx_field_after(position, 6, "uninterpreted bytes");  // read one by one
constexpr wmxField word1 = wmx_field_after(bytes1, word_bytes, "uninterpreted word");
constexpr wmxField string_index = wmx_field_after(word1, word_bytes, "string index");
constexpr wmxField font_index = wmx_field_after(string_index, word_bytes, "font index");
constexpr wmxField char_width = wmx_field_after(font_index, real32_bytes, "character width");
constexpr wmxField height = wmx_field_after(char_width, real32_bytes, "height");
constexpr wmxField angle = wmx_field_after(height, real32_bytes, "angle");
constexpr wmxField real1 = wmx_field_after(angle, real32_bytes, "uninterpreted float");
constexpr wmxField int1 = wmx_field_after(real1, dword_bytes, "uninterpreted int");
}  // namespace wmx_text_body

namespace wmx_arrow_body {  // DIMARROW
constexpr wmxField tip{0, point2_bytes, "tip"};
constexpr wmxField barb1 = wmx_field_after(tip, point2_bytes, "first barb");
constexpr wmxField barb2 = wmx_field_after(barb1, point2_bytes, "second barb");
}  // namespace wmx_arrow_body

namespace wmx_hole_position {
constexpr wmxField x{0, real64_bytes, "x"};
constexpr wmxField y = wmx_field_after(x, real64_bytes, "y");
constexpr wmxField z = wmx_field_after(y, real64_bytes, "z");
}  // namespace wmx_hole_position

namespace wmx_table_entry {  // a text-string or font entry: a length word, then the field
constexpr wmxField length{0, word_bytes, "length"};
constexpr wmxField text = wmx_field_after(length, 0, "text");
}  // namespace wmx_table_entry

namespace wmx_group {
constexpr wmxField name{0, 16, "name"};
constexpr wmxField word1 = wmx_field_after(name, word_bytes, "uninterpreted word");
constexpr wmxField num_elements = wmx_field_after(word1, word_bytes, "element count");  // the extra ones
constexpr wmxField word2 = wmx_field_after(num_elements, word_bytes, "uninterpreted word");
constexpr wmxField word3 = wmx_field_after(word2, word_bytes, "uninterpreted word");
constexpr wmxField int1 = wmx_field_after(word3, dword_bytes, "uninterpreted int");
constexpr wmxField int2 = wmx_field_after(int1, dword_bytes, "uninterpreted int");
constexpr wmxField int3 = wmx_field_after(int2, dword_bytes, "uninterpreted int");
constexpr wmxField point1 = wmx_field_after(int3, point3_bytes, "uninterpreted point");
constexpr wmxField point2 = wmx_field_after(point1, point3_bytes, "uninterpreted point");
constexpr wmxField flags = wmx_field_after(point2, 8, "uninterpreted chars");  // read one by one
constexpr wmxField fixed_elements =
    wmx_field_after(flags, num_fixed_group_elements* group_element_bytes, "fixed elements");
constexpr wmxField extra_elements = wmx_field_after(fixed_elements, 0, "extra elements");
}  // namespace wmx_group

// Record type codes: the record header's first byte, sign-extended.
namespace wmx_type {
constexpr int line = 2;
constexpr int circle = 3;
constexpr int hole = 4;
constexpr int string = 8;
constexpr int points = 10;
constexpr int dim_line = 12;
constexpr int dim_circle = 13;
constexpr int dim_string = 18;
constexpr int dim_arrow = 19;
constexpr int hatch_line = 22;
constexpr int hatch_circle = 23;
constexpr int finish = 33;
constexpr int dim_info_p = 51;
constexpr int dim_info_l = 52;
constexpr int dim_info_c = 53;
constexpr int dim_info = 59;  // the head of a dimension group
constexpr int hatch_info = 62;
}  // namespace wmx_type

enum class wmxRecordClass : std::uint8_t { figure, dimension_part, group_head, group_info, unsupported };
const char* wmx_record_class_name(wmxRecordClass kind);

struct wmxRecordKind {
  int code;
  const char* name;  // as messages and the inspector print it; null for a code no row lists
  wmxRecordClass kind;
  bool member;  // inside a dimension group it is a figure of its own, not an unsupported one
  bool text;    // a group takes one text; a DIMSTRING that ends the run still closes it
};

inline constexpr wmxRecordKind wmx_record_kinds[] = {
    {wmx_type::line, "LINE", wmxRecordClass::figure, false, false},
    {wmx_type::circle, "CIRCLE", wmxRecordClass::figure, false, false},
    {wmx_type::hole, "HOLE", wmxRecordClass::figure, false, false},
    {wmx_type::string, "STRING", wmxRecordClass::figure, true, true},
    {wmx_type::points, "POINTS", wmxRecordClass::unsupported, false, false},
    {wmx_type::dim_line, "DIMLINE", wmxRecordClass::dimension_part, true, false},
    {wmx_type::dim_circle, "DIMCIRCLE", wmxRecordClass::dimension_part, true, false},
    {wmx_type::dim_string, "DIMSTRING", wmxRecordClass::dimension_part, true, true},
    {wmx_type::dim_arrow, "DIMARROW", wmxRecordClass::dimension_part, true, false},
    {wmx_type::hatch_line, "HATCHLINE", wmxRecordClass::unsupported, false, false},
    {wmx_type::hatch_circle, "HATCHCIRCLE", wmxRecordClass::unsupported, false, false},
    {wmx_type::finish, "FINISH", wmxRecordClass::unsupported, false, false},
    {wmx_type::dim_info_p, "DIMINFOP", wmxRecordClass::group_info, false, false},
    {wmx_type::dim_info_l, "DIMINFOL", wmxRecordClass::group_info, false, false},
    {wmx_type::dim_info_c, "DIMINFOC", wmxRecordClass::group_info, false, false},
    {wmx_type::dim_info, "DIMINFO", wmxRecordClass::group_head, false, false},
    {wmx_type::hatch_info, "HATCHINFO", wmxRecordClass::group_info, false, false},
};
constexpr int num_record_kinds = static_cast<int>(sizeof wmx_record_kinds / sizeof wmx_record_kinds[0]);

// The row of a type code, or -1 when no row lists it (an unrecognised code).
int wmx_record_kind_index(int type);
// The row of a type code; an unrecognised code gets a row of its own, unnamed and unsupported.
wmxRecordKind wmx_record_kind(int type);

// What a record is to the dimension group whose head or members come just
// before it, by its type, its continue flag and whether the group has taken
// a text yet: a member; the member that ends the group (a DIMSTRING that
// ends the run gives a group without a text its text); or the first record
// after the group.
enum class wmxGroupStep : std::uint8_t { member, last_member, not_member };
wmxGroupStep wmx_group_step(int type, int continue_flag, bool has_text);
// True when no group takes the record, whatever comes before it: it starts
// something of its own, and the records before it can be read apart from it.
inline bool wmx_starts_unit(int type, int continue_flag) {
  return wmx_group_step(type, continue_flag, false) == wmxGroupStep::not_member &&
         wmx_group_step(type, continue_flag, true) == wmxGroupStep::not_member;
}

// The fields above as lists, so that a place in a file can be named.
struct wmxFieldList {
  const wmxField* fields;
  int num_fields;
};
wmxFieldList wmx_header_fields();
wmxFieldList wmx_layer_fields();
wmxFieldList wmx_record_header_fields();
wmxFieldList wmx_body_fields(int type);
wmxFieldList wmx_hole_position_fields();
wmxFieldList wmx_table_entry_fields();
wmxFieldList wmx_group_fields();
// The name of the field at `offset` (from the start of what holds it), or null.
const char* wmx_field_at(wmxFieldList fields, long long offset);
