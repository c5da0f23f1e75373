// The in-memory WinMAX file: its read operations, the reader driver, the
// tables and the figure objects.
#pragma once

#include <istream>
#include <memory>
#include <vector>

#include "host/gi.h"
#include "host/trnabs_output.h"
#include "host/trnabs_translator.h"
#include "host/ut_string.h"
#include "reader/wmx_byte_order.h"
#include "reader/wmx_layout.h"

class wmxObject;
class wmxHoleGroup;
class wmxInputBuffer;

class wmxFile {
 public:
  wmxFile();
  ~wmxFile();
  wmxFile(const wmxFile&) = delete;
  wmxFile& operator=(const wmxFile&) = delete;

  // Reads the named file from its first byte to the end of the group table.
  // `ok` becomes 1 only when all of it was read; otherwise one message has
  // gone to the error channel.
  void read(const char* file_name, int& ok);
  // The same from a stream that is already open (in-memory input for fuzzing
  // and benchmarks).
  void read(std::istream& stream, int& ok);

  int num_objects() const { return static_cast<int>(objects_.size()); }
  trnabsTranslatorcoPrf make_translator(const trnabsContext& context, int index);

  void set_output(trnabsOutput* channel) { output_channel_ = channel; }
  void set_error(trnabsOutput* channel) { error_channel_ = channel; }
  trnabsOutput* output() const { return output_channel_; }
  trnabsOutput* error() const { return error_channel_; }

  // Look-ups, meaningful after a completed read. `index` of the layer
  // look-ups must lie in 0..255.
  utString layer_name(int index);
  int layer_state(int index) const;
  utString text_string(int index);  // the invalid string outside the table
  utString font(int index);         // "default_font" outside the table

  // Field reads. Each tests the stream first and raises wmxReadError when it
  // is failed; a read that runs short leaves the stream failed for the next.
  char read_char(std::istream& stream) const;
  int read_byte(std::istream& stream) const;
  int read_word(std::istream& stream) const;
  int read_int(std::istream& stream) const;
  unsigned int read_dword(std::istream& stream) const;
  double read_float(std::istream& stream) const;
  double read_double(std::istream& stream) const;
  giPoint2 read_point2(std::istream& stream);
  giPoint3 read_point3(std::istream& stream);
  void read_char_buffer(std::istream& stream, int len, std::vector<unsigned char>& buffer) const;
  utString read_string(std::istream& stream, int len);
  void skip(std::istream& stream, int n) const;

  // What the read left, for callers that inspect a file (tests, tools).
  const wmxFileHeader& file_header() const { return file_header_; }
  const std::vector<giPoint3>& positions() const { return positions_; }
  const std::vector<utString>& strings() const { return strings_; }
  const std::vector<utString>& fonts() const { return fonts_; }
  const std::vector<std::unique_ptr<wmxObject>>& objects() const { return objects_; }
  int num_hole_groups() const { return static_cast<int>(hole_groups_.size()); }

 private:
  const unsigned char* field_bytes(std::istream& stream, unsigned char* scratch, std::size_t n) const;
  void read_sections(std::istream& stream);
  void read_figures(std::istream& stream);
  void read_table(std::istream& stream, int num_entries, std::vector<utString>& table);

  wmxFileHeader file_header_;
  wmxLayer layers_[num_layers];
  std::vector<giPoint3> positions_;
  std::vector<std::unique_ptr<wmxHoleGroup>> hole_groups_;
  std::vector<utString> strings_;
  std::vector<utString> fonts_;
  trnabsOutput* output_channel_ = nullptr;
  trnabsOutput* error_channel_ = nullptr;
  wmxByteOrder converter_;
  wmxInputBuffer* fast_buffer_ = nullptr;  // the buffer of the stream being read, when it is ours
  // Last, so that it is destroyed first: holes point at their groups.
  std::vector<std::unique_ptr<wmxObject>> objects_;
};
