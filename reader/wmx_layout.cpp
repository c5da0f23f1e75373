/*
 * Reads the fixed-layout parts of a file from one stream, keeping a few values and discarding the
 * rest. Each reader must consume exactly its part's size, because the next part begins wherever
 * the stream then stands. A header or layer stays marked invalid until its last read has returned.
 */
#include "reader/wmx_layout.h"

#include "reader/wmx_exception.h"
#include "reader/wmx_file.h"

void wmxFileHeader::read(wmxFile* file, std::istream& stream) {
  utString mark = file->read_string(stream, mark_bytes);
  if (mark != utString("$mxd$")) file->raise(stream, mark_bytes, "Invalid file format - mark is wrong");
  // Values that are not kept must still be read, to bring the stream to the next field.
  file->read_word(stream);
  file->read_word(stream);
  file->read_string(stream, header_text_bytes);
  file->read_word(stream);
  file->read_byte(stream);
  file->read_char(stream);
  num_fonts_ = file->read_word(stream);
  file->read_dword(stream);
  num_figures_ = file->read_dword(stream);
  num_strings_ = file->read_word(stream);
  num_groups_ = file->read_word(stream);
  file->skip(stream, num_holes_offset - header_gap_offset);
  num_holes_ = file->read_dword(stream);
  file->skip(stream, header_bytes - header_tail_offset);
  invalid_ = 0;
}

void wmxLayer::read(wmxFile* file, std::istream& stream) {
  name_ = file->read_string(stream, layer_name_bytes);
  state_ = file->read_word(stream);
  file->skip(stream, layer_record_bytes - layer_tail_offset);
  invalid_ = 0;
}

wmxGroupElement::wmxGroupElement(wmxFile* file, std::istream& stream) {
  file->read_dword(stream);
  file->read_word(stream);
  file->read_word(stream);
}

wmxGroup::wmxGroup(wmxFile* file, std::istream& stream) {
  file->read_string(stream, group_name_bytes);
  file->read_word(stream);
  int num_elements = file->read_word(stream);
  file->read_word(stream);
  file->read_word(stream);
  file->read_int(stream);
  file->read_int(stream);
  file->read_int(stream);
  file->read_point3(stream);
  file->read_point3(stream);
  for (int i = 0; i < num_group_flag_chars; ++i) file->read_char(stream);
  for (int i = 0; i < num_fixed_group_elements; ++i)
    fixed_elements_.push_back(std::make_unique<wmxGroupElement>(file, stream));
  // The count leaves out the four fixed elements: 3 makes a record of 124 + 3 * 8 = 148 bytes.
  // Zero or a negative count adds none.
  for (int i = 0; i < num_elements; ++i) extra_elements_.push_back(std::make_unique<wmxGroupElement>(file, stream));
}
