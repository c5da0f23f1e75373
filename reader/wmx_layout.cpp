#include "reader/wmx_layout.h"

#include "reader/wmx_exception.h"
#include "reader/wmx_file.h"

void wmxFileHeader::read(wmxFile* file, std::istream& stream) {
  utString mark = file->read_string(stream, 6);
  if (mark != utString("$mxd$")) throw wmxReadError("Invalid file format - mark is wrong");
  file->read_word(stream);
  file->read_word(stream);
  file->read_string(stream, 260);
  file->read_word(stream);
  file->read_byte(stream);
  file->read_char(stream);
  num_fonts_ = file->read_word(stream);
  file->read_dword(stream);
  num_figures_ = file->read_dword(stream);
  num_strings_ = file->read_word(stream);
  num_groups_ = file->read_word(stream);
  file->skip(stream, 316);
  num_holes_ = file->read_dword(stream);
  file->skip(stream, 7584);
  invalid_ = 0;
}

void wmxLayer::read(wmxFile* file, std::istream& stream) {
  name_ = file->read_string(stream, 16);
  state_ = file->read_word(stream);
  file->skip(stream, 46);
  invalid_ = 0;
}

wmxGroupElement::wmxGroupElement(wmxFile* file, std::istream& stream) {
  file->read_dword(stream);
  file->read_word(stream);
  file->read_word(stream);
}

wmxGroup::wmxGroup(wmxFile* file, std::istream& stream) {
  file->read_string(stream, 16);
  file->read_word(stream);
  int num_elements = file->read_word(stream);
  file->read_word(stream);
  file->read_word(stream);
  file->read_int(stream);
  file->read_int(stream);
  file->read_int(stream);
  file->read_point3(stream);
  file->read_point3(stream);
  for (int i = 0; i < 8; ++i) file->read_char(stream);
  for (int i = 0; i < 4; ++i) fixed_elements_.push_back(std::make_unique<wmxGroupElement>(file, stream));
  for (int i = 0; i < num_elements; ++i) extra_elements_.push_back(std::make_unique<wmxGroupElement>(file, stream));
}
