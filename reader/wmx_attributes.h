// One 16-byte figure record header in memory, shared by every object made
// from its record.
#pragma once

#include <istream>
#include <memory>

class wmxFile;
class trnabsAttributeSet;

// Final, with a destructor that is not virtual: `attributes` is its one
// virtual operation and keeps the first slot.
class wmxAttributes final {
 public:
  wmxAttributes() = default;  // invalid: type -1000, which no record can hold
  wmxAttributes(wmxFile* file, std::istream& stream);

  // Writes the record's name, layer, visibility, colour, curve font and line
  // width into `set`; needs the whole file read (the layer table).
  virtual void attributes(trnabsAttributeSet& set) const;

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
  void set_invalid() { type_ = kInvalidType; }

  wmxFile* file() const { return file_; }

 private:
  static constexpr int kInvalidType = -1000;
  wmxFile* file_ = nullptr;
  int type_ = kInvalidType;
  int layer_ = 0;
  int colour_ = 0;
  int style_ = 0;
  int end_point_type_ = 0;
  int status_ = 0;
  int command_ = 0;
  int parent_ = 0;
  int continue_flag_ = 0;
  int line_type_ = 0;
  unsigned int record_num_ = 0;
};

// Counted atomically; the header lives as long as its last holder.
using wmxAttributescoPrf = std::shared_ptr<wmxAttributes>;
