// The pieces of a WinMAX file, each appended to an MxdBytes: the header, a
// layer record, figure records and the entries of the trailing tables. The
// drawing builder and the generator both write through these.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "mxdbuild/mxd_bytes.h"

namespace mxd {

constexpr std::size_t header_bytes = 8192;
constexpr int num_layers = 256;
constexpr std::size_t layer_record_bytes = 64;  // 16-byte name, state word, 46 bytes unused
constexpr std::size_t layer_name_bytes = 16;
constexpr std::size_t figures_offset = header_bytes + num_layers * layer_record_bytes;  // 24576
constexpr std::size_t record_header_bytes = 16;
constexpr std::size_t body_bytes = 48;
constexpr std::size_t record_bytes = record_header_bytes + body_bytes;
constexpr std::size_t hole_position_bytes = 24;  // three binary64: x, y, z
constexpr std::size_t group_record_bytes = 124;  // before its extra elements
constexpr std::size_t group_element_bytes = 8;   // dword, word, word
constexpr std::size_t group_name_bytes = 16;

// Where the header keeps the mark and the section counts.
constexpr char mark[] = "$mxd$";  // stored with its NUL in a 6-byte field
constexpr std::size_t mark_bytes = 6;
constexpr std::size_t header_text_offset = 10;  // 260-byte text field, must hold a NUL
constexpr std::size_t num_fonts_offset = 274;    // signed word
constexpr std::size_t num_figures_offset = 280;  // unsigned dword
constexpr std::size_t num_strings_offset = 284;  // signed word
constexpr std::size_t num_groups_offset = 286;   // signed word
constexpr std::size_t num_holes_offset = 604;    // unsigned dword

// Record header fields, from the start of the record.
constexpr std::size_t type_offset = 0;
constexpr std::size_t layer_offset = 1;
constexpr std::size_t colour_offset = 2;
constexpr std::size_t style_offset = 3;
constexpr std::size_t continue_flag_offset = 10;
constexpr std::size_t record_num_offset = 12;

// Figure type codes.
constexpr int LINE = 2;
constexpr int CIRCLE = 3;
constexpr int HOLE = 4;
constexpr int STRING = 8;
constexpr int POINTS = 10;
constexpr int DIMLINE = 12;
constexpr int DIMCIRCLE = 13;
constexpr int DIMSTRING = 18;
constexpr int DIMARROW = 19;
constexpr int HATCHLINE = 22;
constexpr int HATCHCIRCLE = 23;
constexpr int FINISH = 33;
constexpr int DIMINFOP = 51;
constexpr int DIMINFOL = 52;
constexpr int DIMINFOC = 53;
constexpr int DIMINFO = 59;
constexpr int HATCHINFO = 62;

// Line styles, as drawings use them.
constexpr int style_solid = 0;
constexpr int style_dashed = 1;
constexpr int style_dotted = 2;
constexpr int style_chain = 3;
constexpr int style_double_chain = 4;
constexpr int style_thick = 5;

}  // namespace mxd

// The 16-byte record header. Every field has a default so that a test names
// only what it cares about: `{.layer = 3, .continue_flag = 1}`.
struct MxdRecordHeader {
  std::optional<int> type{};  // unset: the type of the figure helper used
  int layer = 0;
  int colour = 0;
  int style = 0;
  int end_point_type = 0;
  int status = 0;
  int command = 0;
  int parent = 0;
  int continue_flag = 0;
  int line_type = 0;
  std::optional<std::uint32_t> record_num{};  // unset: the record's position + 1
};

// The fields of a STRING or DIMSTRING body that the reader interprets; the
// rest is written as zeros. The reals are binary32 in the file.
struct MxdText {
  MxdPoint2 position{};
  int string_index = 0;  // signed word into the text-string table
  int font_index = 0;    // signed word into the font table
  float char_width = 0.0f;
  float height = 0.0f;
  float angle = 0.0f;  // radians, anticlockwise from x
};

// The five counts of the file header.
struct MxdCounts {
  std::uint32_t num_figures = 0;
  std::uint32_t num_holes = 0;
  int num_strings = 0;
  int num_fonts = 0;
  int num_groups = 0;
};

namespace mxd {

// 8192 bytes: the mark, the counts, zeros elsewhere.
void file_header(MxdBytes& out, const MxdCounts& counts);
// 64 bytes. An empty name gives a name field that starts with NUL.
void layer_record(MxdBytes& out, std::string_view name, int state);

// 16 bytes. `type` and `record_num` are used where `header` leaves them unset.
void record_header(MxdBytes& out, const MxdRecordHeader& header, int type, std::uint32_t record_num);

// Record bodies, 48 bytes each.
void line_body(MxdBytes& out, MxdPoint3 start, MxdPoint3 end);  // LINE, DIMLINE
// CIRCLE, DIMCIRCLE: a full circle when the angles are equal, else an arc.
void circle_body(MxdBytes& out, MxdPoint3 centre, double radius, double start_angle, double end_angle);
// HOLE: packed without alignment; the fields around these three are zeros.
void hole_body(MxdBytes& out, int num_holes, double diameter, std::uint32_t first_position);
void text_body(MxdBytes& out, const MxdText& text);  // STRING, DIMSTRING
void arrow_body(MxdBytes& out, MxdPoint2 tip, MxdPoint2 barb1, MxdPoint2 barb2);  // DIMARROW
void zero_body(MxdBytes& out);  // DIMINFO and anything not interpreted

void hole_position(MxdBytes& out, MxdPoint3 position);
// A text-string or font entry: the length word L = size + 1, the text, a NUL.
void table_entry(MxdBytes& out, std::string_view text);
// The same with a length word and field given as they are, for broken
// entries: no NUL is added and the field need not be `length_word` long.
void table_entry_raw(MxdBytes& out, int length_word, std::string_view field);
// 124 bytes plus `num_elements` extra elements (none when it is 0 or less),
// every element zeros.
void group_record(MxdBytes& out, std::string_view name, int num_elements);

}  // namespace mxd
