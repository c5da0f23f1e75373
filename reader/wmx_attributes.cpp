#include "reader/wmx_attributes.h"

#include "attributes/wmx_attribute_mapping.h"
#include "reader/wmx_file.h"

wmxAttributes::wmxAttributes(wmxFile* file, std::istream& stream) : file_(file) {
  type_ = static_cast<signed char>(file->read_char(stream));
  layer_ = file->read_byte(stream);
  colour_ = file->read_byte(stream);
  style_ = file->read_byte(stream);
  end_point_type_ = file->read_byte(stream);
  status_ = file->read_byte(stream);
  command_ = file->read_word(stream);
  parent_ = file->read_word(stream);
  continue_flag_ = file->read_byte(stream);
  line_type_ = file->read_byte(stream);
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
