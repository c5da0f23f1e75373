// One 16-byte figure record header in memory, shared by every object made
// from its record.
#pragma once

#include <cstdint>

#include "host/ut_counted.h"
#include "support/ut_pool.h"

class wmxFile;
class wmxInputBuffer;
class trnabsAttributeSet;

// Final, with a destructor that is not virtual: `attributes` is its one
// virtual operation and keeps the first slot. There is one per figure
// record, so it holds each field in the width the file gives it (the
// accessors widen them to int), counts its holders in itself and comes from
// the pool: 40 bytes, one block of 40, no control block beside it.
class wmxAttributes final : public utCounted, public utPackedPooled {
 public:
  wmxAttributes() = default;  // invalid: type -1000, which no record can hold
  wmxAttributes(wmxFile* file, wmxInputBuffer& in);

  // Writes the record's name, layer, visibility, colour, curve font and line
  // width into `set`; needs the whole file read (the layer table).
  virtual void attributes(trnabsAttributeSet& set) const;
  // The same for a part of the record, named wmx_record_name(record_num(),
  // part, index) instead: what writing the record's attributes and then
  // replacing the name gives, without making the record's name first.
  void part_attributes(trnabsAttributeSet& set, const char* part, int index) const;

  int type() const { return type_; }
  int layer() const { return layer_; }
  int colour() const { return colour_; }
  int style() const { return style_; }
  int end_point_type() const { return end_point_type_; }
  int status() const { return status_; }
  int command() const { return command_; }
  int parent() const { return parent_; }
  int continue_flag() const { return continue_flag_; }
  int line_type() const { return line_type_; }
  unsigned int record_num() const { return record_num_; }
  int invalid() const { return type_ == kInvalidType; }

  wmxFile* file() const { return file_; }

 private:
  static constexpr int kInvalidType = -1000;
  // Beside the count, in the room before the pointer.
  std::int16_t type_ = kInvalidType;  // a sign-extended byte, or kInvalidType
  std::int16_t command_ = 0;
  wmxFile* file_ = nullptr;
  std::int16_t parent_ = 0;
  std::int8_t layer_ = 0;
  std::int8_t colour_ = 0;
  std::int8_t style_ = 0;
  std::int8_t end_point_type_ = 0;
  std::int8_t status_ = 0;
  std::int8_t continue_flag_ = 0;
  std::int8_t line_type_ = 0;
  unsigned int record_num_ = 0;
};

// Counted atomically; the header lives as long as its last holder.
using wmxAttributescoPrf = utCountedPtr<wmxAttributes>;
