/*
 * Answers look-ups on the record type codes and on the field layouts that the header defines. A
 * code goes through a 256-entry table built at compile time to its row in `wmx_record_kinds`, and
 * the group rule works from that row. The field lists gather the header's constants in file order,
 * and static assertions stop the build when a checked list has a gap, an overlap or the wrong end.
 * The functions at the end hand those lists out by section or record type, and `wmx_field_at`
 * turns an offset in one of them into a name. Nothing here changes at run time, so calls may come
 * in any order and from several threads.
 */
#include "reader/wmx_format.h"

#include <array>

namespace {

// Rows by type byte, so that a look-up is one index whatever the code.
constexpr std::array<signed char, 256> row_of_byte = [] {
  std::array<signed char, 256> rows{};
  // The array starts as zeros, and 0 is the row of LINE, so without this fill every unlisted code
  // would pass for a line.
  for (auto& row : rows) row = -1;
  // Were two rows to share a code, the later one would win here without a message. The row number
  // must also fit a signed char, so the table can hold at most 128 rows.
  for (int i = 0; i < num_record_kinds; ++i)
    rows[static_cast<unsigned char>(wmx_record_kinds[i].code)] = static_cast<signed char>(i);
  return rows;
}();

// The list only points at the array, so the array must have static storage, as those below do.
template <std::size_t N>
constexpr wmxFieldList list_of(const wmxField (&fields)[N]) {
  return {fields, static_cast<int>(N)};
}

// True when the fields follow one another from the start of what holds them
// and end at `end`: a list that left a field out, or took two in the wrong
// order, would not.
template <std::size_t N>
constexpr bool tiles(const wmxField (&fields)[N], int end) {
  // `at` is where the next field must start. For a line body it goes 0, 24, 48, and 48 is the body
  // size.
  int at = 0;
  for (const wmxField& f : fields) {
    if (f.offset != at) return false;
    at = f.end();
  }
  return at == end;
}

namespace h = wmx_header;
constexpr wmxField header_fields[] = {h::mark,        h::word1,      h::word2,     h::text,      h::word3,
                                      h::byte1,       h::char1,      h::num_fonts, h::dword1,    h::num_figures,
                                      h::num_strings, h::num_groups, h::gap,       h::num_holes, h::tail};
static_assert(tiles(header_fields, header_bytes));

constexpr wmxField layer_fields[] = {wmx_layer::name, wmx_layer::state, wmx_layer::tail};
static_assert(tiles(layer_fields, layer_record_bytes));

namespace r = wmx_record_header;
constexpr wmxField record_header_fields[] = {r::type,           r::layer,     r::colour,    r::style,
                                             r::end_point_type, r::status,    r::command,   r::parent,
                                             r::continue_flag,  r::line_type, r::record_num};
// Six single bytes, two words, two more bytes and a dword: 6 + 4 + 2 + 4 = 16.
static_assert(tiles(record_header_fields, record_header_bytes));

constexpr wmxField line_body[] = {wmx_line_body::start, wmx_line_body::end};
static_assert(tiles(line_body, record_body_bytes));

namespace c = wmx_circle_body;
constexpr wmxField circle_body[] = {c::centre, c::radius, c::start_angle, c::end_angle};
static_assert(tiles(circle_body, record_body_bytes));

namespace o = wmx_hole_body;
constexpr wmxField hole_body[] = {o::byte1, o::num_holes,      o::byte2, o::byte3, o::diameter, o::real1,
                                  o::byte4, o::first_position, o::byte5, o::tail,  o::word1};
// 1 + 2 + 1 + 1 + 8 + 8 + 1 + 4 + 1 + 19 + 2 = 48. The diameter therefore lies at the odd offset
// 5, and cannot be read through an aligned double pointer.
static_assert(tiles(hole_body, record_body_bytes));

namespace t = wmx_text_body;
constexpr wmxField text_body[] = {t::position,   t::bytes1, t::word1, t::string_index, t::font_index,
                                  t::char_width, t::height, t::angle, t::real1,        t::int1};
static_assert(tiles(text_body, record_body_bytes));

namespace a = wmx_arrow_body;
constexpr wmxField arrow_body[] = {a::tip, a::barb1, a::barb2};
static_assert(tiles(arrow_body, record_body_bytes));

// One field over the whole body, so that any offset from 0 to 47 in a record without a layout of
// its own still gets a name.
constexpr wmxField skipped_body[] = {{0, record_body_bytes, "body"}};

namespace p = wmx_hole_position;
constexpr wmxField hole_position_fields[] = {p::x, p::y, p::z};
static_assert(tiles(hole_position_fields, hole_position_bytes));

// Both lists end in a field that runs to the end of its entry.
constexpr wmxField table_entry_fields[] = {wmx_table_entry::length, wmx_table_entry::text};
// The text has width 0, which makes its end equal to its offset, 2; the check covers the length
// word alone.
static_assert(tiles(table_entry_fields, wmx_table_entry::text.offset));

namespace g = wmx_group;
constexpr wmxField group_fields[] = {g::name,  g::word1,          g::num_elements,  g::word2,  g::word3,
                                     g::int1,  g::int2,           g::int3,          g::point1, g::point2,
                                     g::flags, g::fixed_elements, g::extra_elements};
// The extra elements have width 0 too, so the sum stops at 124, where they begin.
static_assert(tiles(group_fields, group_record_bytes));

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
  // Reached only by a value that is no enumerator. With no default label, a compiler can warn when
  // a new section is missing above.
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
  // The same cast as when the table was filled, so a negative code finds its own entry: -1 looks
  // at 255, and 59 gives row 15, DIMINFO.
  return row_of_byte[static_cast<unsigned char>(type)];
}

wmxRecordKind wmx_record_kind(int type) {
  const int row = wmx_record_kind_index(type);
  if (row >= 0) return wmx_record_kinds[row];
  // The code is kept so that a caller can still report it, but the name is null and must be tested
  // before it is printed.
  return {type, nullptr, wmxRecordClass::unsupported, false, false};
}

wmxGroupStep wmx_group_step(int type, int continue_flag, bool has_text) {
  const wmxRecordKind kind = wmx_record_kind(type);
  // A set flag makes even an unrecognised code a member. A group head is the exception: it starts
  // a new group whatever its flag says.
  if (continue_flag != 0 && kind.kind != wmxRecordClass::group_head) return wmxGroupStep::member;
  // Only DIMSTRING is both a text and a dimension part. With flag 0, code 18 closes a group that
  // has no text yet and stays outside one that has; a STRING, code 8, is a figure and stays
  // outside in both cases.
  return !has_text && kind.text && kind.kind == wmxRecordClass::dimension_part ? wmxGroupStep::last_member
                                                                               : wmxGroupStep::not_member;
}

wmxFieldList wmx_header_fields() { return list_of(header_fields); }
wmxFieldList wmx_layer_fields() { return list_of(layer_fields); }
wmxFieldList wmx_record_header_fields() { return list_of(record_header_fields); }
wmxFieldList wmx_hole_position_fields() { return list_of(hole_position_fields); }
wmxFieldList wmx_table_entry_fields() { return list_of(table_entry_fields); }
wmxFieldList wmx_group_fields() { return list_of(group_fields); }

// Drawing figures and their dimension counterparts share a layout. Group heads, group infos and
// unrecognised codes all fall to the single skipped body.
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

const char* wmx_field_at(wmxFieldList list, long long offset) {
  for (int i = 0; i < list.num_fields; ++i) {
    const wmxField& f = list.fields[i];
    // Ranges are half-open: offset 7 of a record header falls in "command", 6 to 8. A field of
    // width 0 takes every offset from its start on, so it must come last in its list; offset 130
    // of a group gives "extra elements".
    if (offset >= f.offset && (f.bytes == 0 || offset < f.offset + f.bytes)) return f.name;
  }
  // A negative offset ends here, as does one past the last field of a list whose fields all have a
  // width.
  return nullptr;
}
