/*
 * Answers questions about the file's layout from constant tables built at compile time: which row
 * of the record kinds a type byte belongs to, and which field covers an offset. A caller picks the
 * field list of a section or record body and passes it to wmx_field_at with an offset from that
 * part's start. The lists point into the static arrays here, so nobody frees them.
 */
#include "reader/wmx_format.h"

#include <array>

namespace {

// Rows by type byte, so that a look-up is one index whatever the code.
constexpr std::array<signed char, 256> row_of_byte = [] {
  std::array<signed char, 256> rows{};
  // Zero is a real row (LINE), so the whole table must be set to -1 before the known codes are
  // filled in.
  for (auto& row : rows) row = -1;
  // DIMINFO has code 59 and stands sixteenth, so row_of_byte[59] becomes 15. Codes must stay
  // unique: a repeated one would take the later row here but the first in wmxRecordMakers.
  for (int i = 0; i < num_record_kinds; ++i)
    rows[static_cast<unsigned char>(wmx_record_kinds[i].code)] = static_cast<signed char>(i);
  return rows;
}();

// The count comes from the array's type. Only the address is kept, so the array must have static
// storage.
template <std::size_t N>
constexpr wmxFieldList list_of(const wmxField (&fields)[N]) {
  return {fields, static_cast<int>(N)};
}

// Entries keep the order of wmxFileHeader::read and leave no gap: the hole count ends at 604 + 4 =
// 608, where the tail starts, and the tail ends at 8192.
constexpr wmxField header_fields[] = {
    {0, mark_bytes, "mark"},
    {6, 2, "uninterpreted word"},
    {8, 2, "uninterpreted word"},
    {header_text_offset, header_text_bytes, "header text"},
    {270, 2, "uninterpreted word"},
    {272, 1, "uninterpreted byte"},
    {273, 1, "uninterpreted char"},
    {num_fonts_offset, 2, "font count"},
    {276, 4, "uninterpreted dword"},
    {num_figures_offset, 4, "figure count"},
    {num_strings_offset, 2, "text-string count"},
    {num_groups_offset, 2, "group count"},
    {header_gap_offset, num_holes_offset - header_gap_offset, "unread bytes"},
    {num_holes_offset, 4, "hole-position count"},
    {header_tail_offset, header_bytes - header_tail_offset, "unread bytes"},
};

constexpr wmxField layer_fields[] = {
    {0, layer_name_bytes, "name"},
    {layer_name_bytes, 2, "state"},
    {layer_tail_offset, layer_record_bytes - layer_tail_offset, "unread bytes"},
};

constexpr wmxField record_header_fields[] = {
    {0, 1, "type"},          {1, 1, "layer"},     {2, 1, "colour"},         {3, 1, "line style"},
    {4, 1, "end point type"}, {5, 1, "status"},   {6, 2, "command"},        {8, 2, "parent"},
    {10, 1, "continue flag"}, {11, 1, "line type"}, {12, 4, "record number"},
};

// Body offsets are from the first byte after the record header.
constexpr wmxField line_body[] = {{0, 24, "start point"}, {24, 24, "end point"}};
constexpr wmxField circle_body[] = {
    {0, 24, "centre"}, {24, 8, "radius"}, {32, 8, "start angle"}, {40, 8, "end angle"}};
constexpr wmxField hole_body[] = {
    {0, 1, "uninterpreted byte"},
    {hole_num_holes_offset, 2, "hole count"},
    {3, 1, "uninterpreted byte"},
    {4, 1, "uninterpreted byte"},
    {5, 8, "diameter"},
    {13, 8, "uninterpreted double"},
    {21, 1, "uninterpreted byte"},
    {hole_first_position_offset, 4, "first position"},
    {26, 1, "uninterpreted byte"},
    {hole_tail_offset, hole_tail_bytes, "uninterpreted bytes"},
    {46, 2, "uninterpreted word"},
};
constexpr wmxField text_body[] = {
    {0, 16, "position"},        {16, 6, "uninterpreted bytes"}, {22, 2, "uninterpreted word"},
    {24, 2, "string index"},    {26, 2, "font index"},          {28, 4, "character width"},
    {32, 4, "height"},          {36, 4, "angle"},               {40, 4, "uninterpreted float"},
    {44, 4, "uninterpreted int"},
};
constexpr wmxField arrow_body[] = {{0, 16, "tip"}, {16, 16, "first barb"}, {32, 16, "second barb"}};
constexpr wmxField skipped_body[] = {{0, record_body_bytes, "body"}};

constexpr wmxField hole_position_fields[] = {{0, 8, "x"}, {8, 8, "y"}, {16, 8, "z"}};
constexpr wmxField table_entry_fields[] = {{0, table_length_bytes, "length"}, {table_length_bytes, 0, "text"}};
// The open-ended entry must come last, as it matches every offset from 124 on; the fixed elements
// end there, at 92 + 4 * 8.
constexpr wmxField group_fields[] = {
    {0, group_name_bytes, "name"},
    {16, 2, "uninterpreted word"},
    {18, 2, "element count"},
    {20, 2, "uninterpreted word"},
    {22, 2, "uninterpreted word"},
    {24, 4, "uninterpreted int"},
    {28, 4, "uninterpreted int"},
    {32, 4, "uninterpreted int"},
    {36, 24, "uninterpreted point"},
    {60, 24, "uninterpreted point"},
    {84, num_group_flag_chars, "uninterpreted chars"},
    {92, num_fixed_group_elements * group_element_bytes, "fixed elements"},
    {group_record_bytes, 0, "extra elements"},
};

}  // namespace

const char* wmx_section_name(wmxSection section) {
  switch (section) {
    case wmxSection::header: return "header";
    case wmxSection::layers: return "layers";
    case wmxSection::figures: return "figure records";
    case wmxSection::hole_positions: return "hole positions";
    case wmxSection::text_strings: return "text strings";
    case wmxSection::fonts: return "fonts";
    case wmxSection::groups: return "groups";
  }
  return "?";
}

const char* wmx_record_class_name(wmxRecordClass kind) {
  switch (kind) {
    case wmxRecordClass::figure: return "figure";
    case wmxRecordClass::dimension_part: return "dimension part";
    case wmxRecordClass::group_head: return "group head";
    case wmxRecordClass::group_info: return "group info";
    case wmxRecordClass::unsupported: return "unsupported";
  }
  return "?";
}

int wmx_record_kind_index(int type) {
  // Codes come sign-extended from one byte; anything wider lists no row.
  if (type < -128 || type > 127) return -1;
  return row_of_byte[static_cast<unsigned char>(type)];
}

wmxRecordKind wmx_record_kind(int type) {
  const int row = wmx_record_kind_index(type);
  if (row >= 0) return wmx_record_kinds[row];
  // The row keeps the code asked for, but its name is null, so callers must test that before
  // printing it.
  return {type, nullptr, wmxRecordClass::unsupported, false, false};
}

wmxFieldList wmx_header_fields() { return list_of(header_fields); }
wmxFieldList wmx_layer_fields() { return list_of(layer_fields); }
wmxFieldList wmx_record_header_fields() { return list_of(record_header_fields); }
wmxFieldList wmx_hole_position_fields() { return list_of(hole_position_fields); }
wmxFieldList wmx_table_entry_fields() { return list_of(table_entry_fields); }
wmxFieldList wmx_group_fields() { return list_of(group_fields); }

// Dimension parts share the layout of the plain figure of the same shape. A type with no case
// here, recognised or not, gets one field over all 48 bytes.
wmxFieldList wmx_body_fields(int type) {
  switch (type) {
    case wmx_type::line:
    case wmx_type::dim_line: return list_of(line_body);
    case wmx_type::circle:
    case wmx_type::dim_circle: return list_of(circle_body);
    case wmx_type::hole: return list_of(hole_body);
    case wmx_type::string:
    case wmx_type::dim_string: return list_of(text_body);
    case wmx_type::dim_arrow: return list_of(arrow_body);
    default: return list_of(skipped_body);
  }
}

// The first match wins and an entry's end is exclusive: in a HOLE body offset 25 still belongs to
// the first position (22 + 4 = 26), and 26 to the next byte. A negative offset gives null, as does
// one past the end of a list with no open-ended entry.
const char* wmx_field_at(wmxFieldList list, long long offset) {
  for (int i = 0; i < list.num_fields; ++i) {
    const wmxField& f = list.fields[i];
    if (offset >= f.offset && (f.bytes == 0 || offset < f.offset + f.bytes)) return f.name;
  }
  return nullptr;
}
