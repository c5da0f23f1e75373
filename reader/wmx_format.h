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
constexpr int figures_offset = header_bytes + num_layers * layer_record_bytes;  // 24576
constexpr int record_header_bytes = 16;
constexpr int record_body_bytes = 48;
constexpr int record_bytes = record_header_bytes + record_body_bytes;
constexpr int hole_position_bytes = 24;  // three binary64: x, y, z
constexpr int table_length_bytes = 2;    // a text-string or font entry: a length word, then the field

// Header fields, as offsets from the start of the file.
constexpr int mark_bytes = 6;  // "$mxd$" and its NUL
constexpr int header_text_offset = 10;
constexpr int header_text_bytes = 260;  // not interpreted, but must hold a NUL
constexpr int num_fonts_offset = 274;    // signed word
constexpr int num_figures_offset = 280;  // unsigned dword
constexpr int num_strings_offset = 284;  // signed word
constexpr int num_groups_offset = 286;   // signed word
constexpr int header_gap_offset = 288;   // not read
constexpr int num_holes_offset = 604;    // unsigned dword
constexpr int header_tail_offset = 608;  // not read, to the end of the header

// Layer record: a name, a state word, the rest not read.
constexpr int layer_name_bytes = 16;
constexpr int layer_tail_offset = 18;

// Group record: 124 bytes and then 8 for each extra element.
constexpr int group_name_bytes = 16;
constexpr int group_record_bytes = 124;
constexpr int group_element_bytes = 8;  // dword, word, word
constexpr int num_fixed_group_elements = 4;
constexpr int num_group_flag_chars = 8;

// HOLE body: the one body with a stretch that is skipped.
constexpr int hole_num_holes_offset = 1;        // signed word
constexpr int hole_first_position_offset = 22;  // unsigned dword
constexpr int hole_tail_offset = 27;
constexpr int hole_tail_bytes = 19;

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

// Where the fields of a section or record lie, so that a place in a file can
// be named. The readers read the fields in this order; a test holds them to it.
struct wmxField {
  int offset;
  int bytes;  // 0: to the end of what holds it
  const char* name;
};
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
