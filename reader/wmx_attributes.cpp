/*
 * Reads the header of a record and later turns it into host attributes. The constructor fills the
 * fields from the buffer; part_attributes copies some into a source, adds the layer's name and
 * state from the file, and hands it to the mapping. The file is held by plain pointer, so it must
 * outlive those calls.
 */
#include "reader/wmx_attributes.h"

#include "attributes/wmx_attribute_mapping.h"
#include "reader/wmx_file.h"
#include "reader/wmx_format.h"
#include "reader/wmx_input_buffer.h"

// The file gives each field in the width kept here: the bytes and the
// signed words are sign-extended as they are read.
static_assert(sizeof(wmxAttributes) <= 40 && alignof(wmxAttributes) <= 8,
              "a record header takes one packed 40-byte block of the pool");

wmxAttributes::wmxAttributes(wmxFile* file, wmxInputBuffer& in) : file_(file) {
  // The reads consume the header in file order, so moving one changes what the others receive.
  in.read_part(record_header_bytes, [this](wmxInputBuffer& part) {
    type_ = static_cast<signed char>(part.read_char());
    layer_ = static_cast<std::int8_t>(part.read_byte());
    colour_ = static_cast<std::int8_t>(part.read_byte());
    style_ = static_cast<std::int8_t>(part.read_byte());
    end_point_type_ = static_cast<std::int8_t>(part.read_byte());
    status_ = static_cast<std::int8_t>(part.read_byte());
    command_ = static_cast<std::int16_t>(part.read_word());
    parent_ = static_cast<std::int16_t>(part.read_word());
    continue_flag_ = static_cast<std::int8_t>(part.read_byte());
    line_type_ = static_cast<std::int8_t>(part.read_byte());
    record_num_ = part.read_dword();
  });
}

void wmxAttributes::attributes(trnabsAttributeSet& set) const { part_attributes(set, nullptr, 0); }

void wmxAttributes::part_attributes(trnabsAttributeSet& set, const char* part, int index) const {
  wmxAttributeSource source;
  source.record_num = record_num_;
  source.layer = layer_;
  source.colour = colour_;
  source.style = style_;
  // A layer byte of 0xFF is held as -1: no lookup is made, and the source keeps its initial layer
  // name and state.
  if (layer_ >= 0) {
    source.layer_name = &file_->layer_name(layer_);
    source.layer_state = file_->layer_state(layer_);
  }
  source.part = part;
  source.part_index = index;
  wmx_map_attributes(source, set);
}
