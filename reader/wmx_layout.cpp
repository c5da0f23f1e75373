/*
 * Reads header, layer and group records in file order through one cursor, keeping the few values
 * the accessors return and consuming the rest so that the cursor ends up behind the record. A
 * group makes its elements from the same cursor, straight after its own fields.
 */
#include "reader/wmx_layout.h"

#include "reader/wmx_input_buffer.h"

void wmxFileHeader::read(wmxInputBuffer& in) {
  namespace h = wmx_header;
  utString mark = in.read_string(h::mark.bytes);
  // The mark is already consumed, so its length is passed back to place the error at its first
  // byte.
  if (mark != utString(h::file_mark)) in.raise(h::mark.bytes, "Invalid file format - mark is wrong");
  in.read_word();
  in.read_word();
  in.read_string(h::text.bytes);
  in.read_word();
  in.read_byte();
  in.read_char();
  num_fonts_ = in.read_word();
  in.read_dword();
  num_figures_ = in.read_dword();
  num_strings_ = in.read_word();
  num_groups_ = in.read_word();
  in.skip(h::gap.bytes);
  num_holes_ = in.read_dword();
  in.skip(h::tail.bytes);
  invalid_ = 0;
}

void wmxLayer::read(wmxInputBuffer& in) {
  name_ = in.read_string(wmx_layer::name.bytes);
  state_ = in.read_word();
  in.skip(wmx_layer::tail.bytes);
  invalid_ = 0;
}

wmxGroupElement::wmxGroupElement(wmxInputBuffer& in) {
  in.read_dword();
  in.read_word();
  in.read_word();
}

wmxGroup::wmxGroup(wmxInputBuffer& in) {
  in.read_string(wmx_group::name.bytes);
  in.read_word();
  int num_elements = in.read_word();
  in.read_word();
  in.read_word();
  in.read_int();
  in.read_int();
  in.read_int();
  in.read_point3();
  in.read_point3();
  for (int i = 0; i < wmx_group::flags.bytes; ++i) in.read_char();
  for (int i = 0; i < num_fixed_group_elements; ++i) fixed_elements_.push_back(std::make_unique<wmxGroupElement>(in));
  // The count is a signed word: zero or a negative value reads no extra elements.
  for (int i = 0; i < num_elements; ++i) extra_elements_.push_back(std::make_unique<wmxGroupElement>(in));
}
