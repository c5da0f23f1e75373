#include "reader/wmx_attributes.h"

#include "attributes/wmx_attribute_mapping.h"
#include "reader/wmx_file.h"

// The file gives each field in the width kept here: the bytes and the
// signed words are sign-extended as they are read.
static_assert(sizeof(wmxAttributes) <= 48, "a record header takes one 48-byte block of the pool");

wmxAttributes::wmxAttributes(wmxFile* file, std::istream& stream) : file_(file) {
  type_ = static_cast<signed char>(file->read_char(stream));
  layer_ = static_cast<std::int8_t>(file->read_byte(stream));
  colour_ = static_cast<std::int8_t>(file->read_byte(stream));
  style_ = static_cast<std::int8_t>(file->read_byte(stream));
  end_point_type_ = static_cast<std::int8_t>(file->read_byte(stream));
  status_ = static_cast<std::int8_t>(file->read_byte(stream));
  command_ = static_cast<std::int16_t>(file->read_word(stream));
  parent_ = static_cast<std::int16_t>(file->read_word(stream));
  continue_flag_ = static_cast<std::int8_t>(file->read_byte(stream));
  line_type_ = static_cast<std::int8_t>(file->read_byte(stream));
  record_num_ = file->read_dword(stream);
}

void wmxAttributes::attributes(trnabsAttributeSet& set) const {
  wmxAttributeSource source;
  source.record_num = record_num_;
  source.layer = layer_;
  source.colour = colour_;
  source.style = style_;
  if (layer_ >= 0) {
    source.layer_name = file_->layer_name(layer_);
    source.layer_state = file_->layer_state(layer_);
  }
  wmx_map_attributes(source, set);
}
