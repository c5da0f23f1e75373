// The in-memory WinMAX file: its read operations, the reader driver, the
// tables and the figure objects.
#pragma once

#include <cstdint>
#include <istream>
#include <memory>
#include <vector>

#include "host/gi.h"
#include "host/trnabs_output.h"
#include "host/trnabs_translator.h"
#include "host/ut_string.h"
#include "reader/wmx_byte_order.h"
#include "reader/wmx_input_buffer.h"
#include "reader/wmx_layout.h"
#include "reader/wmx_object.h"
#include "reader/wmx_maker_table.h"

class wmxReadObserver;

class wmxFile {
 public:
  // A file whose records become objects through `makers`, which must outlive it.
  explicit wmxFile(const wmxRecordMakers& makers);
  // A file for field reads alone: reading a whole file needs the makers.
  wmxFile();
  ~wmxFile();
  wmxFile(const wmxFile&) = delete;
  wmxFile& operator=(const wmxFile&) = delete;

  // Reads the named file from its first byte to the end of the group table.
  // `ok` becomes 1 only when all of it was read; otherwise one message has
  // gone to the error channel.
  void read(const char* file_name, int& ok);
  // The same from a stream that is already open: a wmxFieldStream made for
  // this file (bytes in memory, an open descriptor) or any other istream.
  void read(std::istream& stream, int& ok);

  int num_objects() const { return static_cast<int>(objects_.size()); }
  trnabsTranslatorcoPrf make_translator(const trnabsContext& context, int index);

  void set_output(trnabsOutput* channel) { output_channel_ = channel; }
  void set_error(trnabsOutput* channel) { error_channel_ = channel; }
  trnabsOutput* output() const { return output_channel_; }
  trnabsOutput* error() const { return error_channel_; }
  // Told where sections, records and failures are; null (the default) for none.
  void set_observer(wmxReadObserver* observer) { observer_ = observer; }

  // Look-ups, meaningful after a completed read. `index` of the layer
  // look-ups must lie in 0..255.
  utString layer_name(int index);
  int layer_state(int index) const;
  utString text_string(int index);  // the invalid string outside the table
  utString font(int index);         // "default_font" outside the table

  // Field reads. Each tests the stream first and raises wmxReadError when it
  // is failed; a read that runs short leaves the stream failed for the next.
  // A field that the bounded reader holds whole is taken inline; every other
  // case, failures among them, goes through the out-of-line path.
  char read_char(std::istream& stream) const {
    if (const unsigned char* p = take_field(stream, 1)) return static_cast<char>(*p);
    return read_char_slow(stream);
  }
  int read_byte(std::istream& stream) const {
    if (const unsigned char* p = take_field(stream, 1)) return static_cast<signed char>(*p);
    return read_byte_slow(stream);
  }
  int read_word(std::istream& stream) const {
    if (const unsigned char* p = take_field(stream, 2)) return converter_.int16(p);
    return read_word_slow(stream);
  }
  int read_int(std::istream& stream) const {
    if (const unsigned char* p = take_field(stream, 4)) return converter_.int32(p);
    return read_int_slow(stream);
  }
  unsigned int read_dword(std::istream& stream) const {
    if (const unsigned char* p = take_field(stream, 4)) return static_cast<unsigned int>(converter_.int32(p));
    return read_dword_slow(stream);
  }
  double read_float(std::istream& stream) const {
    if (const unsigned char* p = take_field(stream, 4)) return converter_.real32(p);
    return read_float_slow(stream);
  }
  double read_double(std::istream& stream) const {
    if (const unsigned char* p = take_field(stream, 8)) return converter_.real64(p);
    return read_double_slow(stream);
  }
  giPoint2 read_point2(std::istream& stream) {
    double x = read_double(stream);
    double y = read_double(stream);
    return giPoint2(x, y);
  }
  giPoint3 read_point3(std::istream& stream) {
    double x = read_double(stream);
    double y = read_double(stream);
    double z = read_double(stream);
    return giPoint3(x, y, z);
  }
  void read_char_buffer(std::istream& stream, int len, std::vector<unsigned char>& buffer) const;
  // `len` bytes into `bytes`, read as read_char_buffer reads them.
  void read_char_buffer(std::istream& stream, int len, unsigned char* bytes) const;
  utString read_string(std::istream& stream, int len);
  void skip(std::istream& stream, int n) const;

  // For the readers of records: the makers, a record header read as record
  // `index` of the figure stream, and a read error raised for the field that
  // began `consumed` bytes before the stream's position.
  const wmxRecordMakers& record_makers() const;
  wmxAttributescoPrf read_record_header(std::istream& stream, unsigned int index);
  [[noreturn]] void raise(std::istream& stream, std::size_t consumed, const char* message) const;

  // What the read left, for callers that inspect a file (tests, tools).
  const wmxFileHeader& file_header() const { return file_header_; }
  const std::vector<giPoint3>& positions() const { return positions_; }
  const std::vector<utString>& strings() const { return strings_; }
  const std::vector<utString>& fonts() const { return fonts_; }
  const wmxObjectList& objects() const { return objects_; }
  int num_hole_groups() const { return static_cast<int>(positioned_.size()); }

 private:
  // The next `n` bytes of a live stream that the bounded reader holds whole,
  // consumed; null otherwise.
  const unsigned char* take_field(std::istream& stream, std::size_t n) const {
    if (bounded_ == nullptr || stream.rdbuf() != bounded_ || stream.fail()) return nullptr;
    return bounded_->take(n);
  }
  char read_char_slow(std::istream& stream) const;
  int read_byte_slow(std::istream& stream) const;
  int read_word_slow(std::istream& stream) const;
  int read_int_slow(std::istream& stream) const;
  unsigned int read_dword_slow(std::istream& stream) const;
  double read_float_slow(std::istream& stream) const;
  double read_double_slow(std::istream& stream) const;
  const unsigned char* field_bytes_slow(std::istream& stream, unsigned char* scratch, std::size_t n) const;
  std::uint64_t offset(std::istream& stream) const;
  std::size_t room_for(std::istream& stream, std::uint64_t num_entries, std::size_t entry_bytes) const;
  void note_section(wmxSection section, std::istream& stream) const;
  void read_sections(std::istream& stream);
  void read_figures(std::istream& stream);
  void make_positioned_objects();
  void read_table(std::istream& stream, wmxSection section, int num_entries, std::vector<utString>& table);
  [[noreturn]] void raise_in_record(const wmxAttributes& header, int field_offset, const char* message) const;

  wmxFileHeader file_header_;
  wmxLayer layers_[num_layers];
  std::vector<giPoint3> positions_;
  std::vector<std::unique_ptr<wmxPositionedRecord>> positioned_;  // the hole groups
  std::vector<utString> strings_;
  std::vector<utString> fonts_;
  trnabsOutput* output_channel_ = nullptr;
  trnabsOutput* error_channel_ = nullptr;
  wmxByteOrder converter_;
  const wmxRecordMakers* makers_ = nullptr;
  // The bounded reader of the wmxFieldStream made for this file, if one is
  // open: fields of that stream are taken from it, any other stream's
  // through its stream buffer.
  friend class wmxFieldStream;
  friend class wmxRecordFields;
  wmxInputBuffer* bounded_ = nullptr;
  wmxReadObserver* observer_ = nullptr;
  // Last, so that it is destroyed first: holes point at their groups.
  wmxObjectList objects_;
};
