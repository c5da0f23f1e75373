// The in-memory WinMAX file: the reader driver, the tables and the figure
// objects, and the field reads of a stream as a front to the cursor that
// does them (wmx_input_buffer.h).
#pragma once

#include <cstdint>
#include <istream>
#include <memory>
#include <vector>

#include "host/gi.h"
#include "host/trnabs_output.h"
#include "host/trnabs_translator.h"
#include "host/ut_string.h"
#include "reader/wmx_input_buffer.h"
#include "reader/wmx_layout.h"
#include "reader/wmx_object.h"
#include "reader/wmx_maker_table.h"
#include "support/ut_pool.h"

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
  // The same through a cursor that is already made (bytes in memory, an open
  // descriptor), from where it stands.
  void read(wmxInputBuffer& in, int& ok);
  // The same from a stream that is already open: a wmxFieldStream or any
  // other istream.
  void read(std::istream& stream, int& ok);

  int num_objects() const { return static_cast<int>(objects_.size()); }
  trnabsTranslatorcoPrf make_translator(const trnabsContext& context, int index);

  void set_output(trnabsOutput* channel) { output_channel_ = channel; }
  void set_error(trnabsOutput* channel) { error_channel_ = channel; }
  trnabsOutput* output() const { return output_channel_; }
  trnabsOutput* error() const { return error_channel_; }
  // Told where sections, records and failures are; null (the default) for none.
  // A file read with an observer decodes its records on the calling thread.
  void set_observer(wmxReadObserver* observer) { observer_ = observer; }

  // How the figure records of a large file in memory or on disk are
  // decoded: in blocks of about `records_per_block` records (a dimension
  // group never crosses from one to the next), each decoded on one of
  // `num_threads` threads and taken in in file order, their warnings written
  // then. 0, the default: as many threads as the processors this process may
  // run on, at most max_decoding_threads, and one when its address space is
  // limited; 1 decodes every record on the calling thread. The objects, the
  // messages and their order, and where a read fails, are the same whatever
  // the numbers; tests choose them.
  static constexpr unsigned max_decoding_threads = 4;
  static constexpr unsigned default_records_per_block = 4096;
  void set_decoding(unsigned num_threads, unsigned records_per_block = default_records_per_block);

  // A warning about a record found while it is read (the z rule): written
  // to the output channel, or, on a thread that decodes a block of records,
  // kept with the block until the block is taken in.
  void read_warning(const char* format, int record_num) const;

  // Look-ups, meaningful after a completed read. `index` of the layer
  // look-ups must lie in 0..255.
  const utString& layer_name(int index) const;
  int layer_state(int index) const;
  const utString& text_string(int index) const;  // the invalid string outside the table
  const utString& font(int index) const;         // "default_font" outside the table

  // The cursor's field reads (see wmxInputBuffer) for a caller that holds a
  // stream: a wmxFieldStream's own cursor, or one over the buffer of any
  // other stream. The stream keeps the state between reads: each raises
  // wmxReadError when the stream has failed, and a read that runs short
  // leaves the stream failed for the next.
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
  void read_char_buffer(std::istream& stream, int len, unsigned char* bytes) const;
  utString read_string(std::istream& stream, int len);
  void skip(std::istream& stream, int n) const;

  // For the readers of records: the makers, and a record header read as
  // record `index` of the figure records.
  const wmxRecordMakers& record_makers() const;
  wmxAttributescoPrf read_record_header(wmxInputBuffer& in, unsigned int index);

  // What the read left, for callers that inspect a file (tests, tools).
  const wmxFileHeader& file_header() const { return file_header_; }
  const std::vector<giPoint3>& positions() const { return positions_; }
  const std::vector<utString>& strings() const { return strings_; }
  const std::vector<utString>& fonts() const { return fonts_; }
  const wmxObjectList& objects() const { return objects_; }
  int num_hole_groups() const { return static_cast<int>(positioned_.size()); }

 private:
  template <class Read>
  auto through(std::istream& stream, Read read) const;
  void note_section(wmxSection section, const wmxInputBuffer& in) const;
  void read_sections(wmxInputBuffer& in);
  void read_figures(wmxInputBuffer& in);
  // Records first .. end - 1 read from `in` into `objects` and `positioned`;
  // a group takes no record from `end` on.
  template <class Objects>
  void read_figure_records(wmxInputBuffer& in, unsigned int first, unsigned int end, Objects& objects,
                           std::vector<std::unique_ptr<wmxPositionedRecord>>& positioned);
  // Records 0 .. k - 1 of a random-access input decoded in blocks on
  // threads and taken in, `in` left at record k; k is 0 when threads are
  // not worth it or not to be had.
  unsigned int read_figures_in_blocks(wmxInputBuffer& in, unsigned int num_figures);
  void make_positioned_objects();
  void read_table(wmxInputBuffer& in, wmxSection section, int num_entries, std::vector<utString>& table);
  [[noreturn]] void raise_in_record(const wmxAttributes& header, int field_offset, const char* message) const;

  // First, so that it goes last: what the decoding threads made came from
  // their arenas, which the file takes over from them.
  std::vector<std::unique_ptr<utPoolArena>> arenas_;
  wmxFileHeader file_header_;
  wmxLayer layers_[num_layers];
  std::vector<giPoint3> positions_;
  std::vector<std::unique_ptr<wmxPositionedRecord>> positioned_;  // the hole groups
  std::vector<utString> strings_;
  std::vector<utString> fonts_;
  trnabsOutput* output_channel_ = nullptr;
  trnabsOutput* error_channel_ = nullptr;
  const wmxRecordMakers* makers_ = nullptr;
  wmxReadObserver* observer_ = nullptr;
  unsigned decoding_threads_ = 0;
  unsigned records_per_block_ = default_records_per_block;
  // Last, so that it is destroyed first: holes point at their groups.
  wmxObjectList objects_;
};
