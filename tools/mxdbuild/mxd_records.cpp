/*
 * Lays out each piece of the file as a run of appends, so a field's offset is the sum of the
 * widths before it, and changing one width moves all that follows. Only file_header goes back to
 * patch fields by offset. Values are not checked for range or consistency.
 */
#include "mxdbuild/mxd_records.h"

namespace mxd {

void file_header(MxdBytes& out, const MxdCounts& counts) {
  // Offsets count from here, so the header also comes out right when `out` already holds bytes.
  const std::size_t start = out.size();
  // The zeros must come first, since the setters can only overwrite bytes that exist.
  out.text(mark_bytes, mark).zeros(header_bytes - mark_bytes);
  out.set_word(start + num_fonts_offset, counts.num_fonts)
      .set_dword(start + num_figures_offset, counts.num_figures)
      .set_word(start + num_strings_offset, counts.num_strings)
      .set_word(start + num_groups_offset, counts.num_groups)
      .set_dword(start + num_holes_offset, counts.num_holes);
}

void layer_record(MxdBytes& out, std::string_view name, int state) {
  out.text(layer_name_bytes, name).word(state).zeros(layer_record_bytes - layer_name_bytes - 2);
}

// The widths add up to 16: six bytes, two words, two bytes and a dword, which puts continue_flag
// at 10 and record_num at 12.
void record_header(MxdBytes& out, const MxdRecordHeader& header, int type, std::uint32_t record_num) {
  out.byte(header.type.value_or(type))
      .byte(header.layer)
      .byte(header.colour)
      .byte(header.style)
      .byte(header.end_point_type)
      .byte(header.status)
      .word(header.command)
      .word(header.parent)
      .byte(header.continue_flag)
      .byte(header.line_type)
      .dword(header.record_num.value_or(record_num));
}

void line_body(MxdBytes& out, MxdPoint3 start, MxdPoint3 end) { out.point3(start).point3(end); }

void circle_body(MxdBytes& out, MxdPoint3 centre, double radius, double start_angle, double end_angle) {
  out.point3(centre).real64(radius).real64(start_angle).real64(end_angle);
}

// The fields before the padding take 1 + 2 + 2 + 8 + 8 + 1 + 4 = 26 bytes, hence the 26 taken off
// at the end.
void hole_body(MxdBytes& out, int num_holes, double diameter, std::uint32_t first_position) {
  out.byte(0)
      .word(num_holes)  // offset 1
      .zeros(2)
      .real64(diameter)  // offset 5
      .real64(0.0)
      .byte(0)
      .dword(first_position)  // offset 22
      .zeros(body_bytes - 26);
}

void text_body(MxdBytes& out, const MxdText& text) {
  out.point2(text.position)
      .zeros(8)
      .word(text.string_index)  // offset 24
      .word(text.font_index)
      .real32(text.char_width)  // offset 28
      .real32(text.height)
      .real32(text.angle)
      .real32(0.0f)
      .int32(0);
}

void arrow_body(MxdBytes& out, MxdPoint2 tip, MxdPoint2 barb1, MxdPoint2 barb2) {
  out.point2(tip).point2(barb1).point2(barb2);
}

void zero_body(MxdBytes& out) { out.zeros(body_bytes); }

void hole_position(MxdBytes& out, MxdPoint3 position) { out.point3(position); }

void table_entry(MxdBytes& out, std::string_view text) {
  // The length includes the NUL, which text() adds as padding: "Door" gives 05 00, the four
  // letters, then 00.
  const int length = static_cast<int>(text.size()) + 1;
  out.word(length).text(length, text);
}

void table_entry_raw(MxdBytes& out, int length_word, std::string_view field) { out.word(length_word).raw(field); }

void group_record(MxdBytes& out, std::string_view name, int num_elements) {
  out.text(group_name_bytes, name)
      .word(0)
      .word(num_elements)  // offset 18
      .zeros(group_record_bytes - group_name_bytes - 4);
  // A negative count would turn into a huge size in the cast. The count word is still written as
  // given, so -1 leaves FF FF and no elements, while 2 gives 124 + 16 = 140 bytes.
  if (num_elements > 0) out.zeros(group_element_bytes * static_cast<std::size_t>(num_elements));
}

}  // namespace mxd
