// The fields of one part of a figure record (its header, its body), read in
// order. When the bounded reader holds the whole part, the part is taken at
// once and each field is decoded from those bytes; otherwise every field goes
// through the file's read operation of its kind, which raises, comes up short
// and tells the observer exactly as it always does. Either way the values and
// the bytes consumed are the same; a part taken whole has nothing that can
// fail.
#pragma once

#include <cassert>
#include <istream>

#include "host/gi.h"
#include "reader/wmx_file.h"

class wmxRecordFields {
 public:
  wmxRecordFields(wmxFile& file, std::istream& stream, int num_bytes)
      : file_(file), stream_(stream), p_(file.take_field(stream, static_cast<std::size_t>(num_bytes))) {
#ifndef NDEBUG
    end_ = p_ != nullptr ? p_ + num_bytes : nullptr;
#endif
  }
  ~wmxRecordFields() { assert(p_ == end_ && "a part taken whole is read to its end"); }
  wmxRecordFields(const wmxRecordFields&) = delete;
  wmxRecordFields& operator=(const wmxRecordFields&) = delete;

  char read_char() { return p_ != nullptr ? static_cast<char>(*p_++) : file_.read_char(stream_); }
  int read_byte() { return p_ != nullptr ? static_cast<signed char>(*p_++) : file_.read_byte(stream_); }
  int read_word() { return p_ != nullptr ? file_.converter_.int16(advance(2)) : file_.read_word(stream_); }
  int read_int() { return p_ != nullptr ? file_.converter_.int32(advance(4)) : file_.read_int(stream_); }
  unsigned int read_dword() {
    return p_ != nullptr ? static_cast<unsigned int>(file_.converter_.int32(advance(4))) : file_.read_dword(stream_);
  }
  double read_float() { return p_ != nullptr ? file_.converter_.real32(advance(4)) : file_.read_float(stream_); }
  double read_double() { return p_ != nullptr ? file_.converter_.real64(advance(8)) : file_.read_double(stream_); }
  giPoint2 read_point2() {
    double x = read_double();
    double y = read_double();
    return giPoint2(x, y);
  }
  giPoint3 read_point3() {
    double x = read_double();
    double y = read_double();
    double z = read_double();
    return giPoint3(x, y, z);
  }
  void skip(int n) {
    if (p_ != nullptr && n >= 0) advance(static_cast<std::size_t>(n));
    else file_.skip(stream_, n);
  }

 private:
  const unsigned char* advance(std::size_t n) {
    const unsigned char* at = p_;
    p_ += n;
    assert(p_ <= end_);
    return at;
  }

  wmxFile& file_;
  std::istream& stream_;
  const unsigned char* p_;  // the rest of the part taken whole; null: field by field
#ifndef NDEBUG
  const unsigned char* end_;
#endif
};
