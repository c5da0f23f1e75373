// What mxdinfo finds in a file: the plug-in's own reader reads it, and an
// observer notes where each section, table entry and record starts and where
// the read failed. Nothing here decodes a byte itself; places are named from
// the format's field offsets.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "reader/wmx_attributes.h"
#include "reader/wmx_file.h"
#include "reader/wmx_format.h"

namespace mxdinfo {

struct Section {
  wmxSection section;
  std::uint64_t offset = 0;
  std::optional<std::uint64_t> size;  // unknown for the section a failed read stopped in
};

struct Record {
  unsigned int index = 0;  // in the figure stream, from 0
  std::uint64_t offset = 0;
  wmxAttributescoPrf header;  // null when the read stopped inside it
};

// Exactly where a read failed and the reader's own message.
struct Failure {
  std::uint64_t offset = 0;
  wmxSection section = wmxSection::header;
  std::optional<unsigned int> record;  // the figure record's index, when it is in one
  wmxAttributescoPrf header;           // that record's header, when it was read whole
  std::optional<long long> entry;      // a layer, position or table entry, counted from 0
  std::string field;                   // empty when no field is known there
  std::string message;
  // The read ran out of bytes: the file ends before what it holds does.
  bool past_end = false;
  // "figure record 17 (wx23, LINE), end point"
  std::string place() const;
};

struct TableSize {
  long long entries = 0;
  std::optional<std::uint64_t> bytes;
};

struct Inspection {
  std::string path;
  std::optional<std::uint64_t> file_bytes;  // unknown for a pipe, a FIFO or a device
  std::string first_bytes;  // the start of a regular file, as the host looks at it (opened_input.h)
  std::string open_error;  // why the file could not be opened; empty when it was
  bool read = false;
  std::unique_ptr<wmxFile> file;  // what the reader kept, alive for the layers and the records' attributes
  std::vector<Section> sections;
  std::vector<Record> records;
  std::map<wmxSection, std::vector<std::uint64_t>> entries;  // table entry offsets by section
  std::uint64_t end_offset = 0;  // where a whole read stopped
  std::optional<Failure> failure;
  // The memory limit that ended the read (watched_input.h), when it did: the
  // file is then not known to be broken.
  std::optional<unsigned long long> stopped_at_limit_mb;

  bool header_read() const { return file && file->file_header().invalid() == 0; }
  const Section* section(wmxSection s) const;
  TableSize table(wmxSection s) const;
};

// `max_memory_mb` as --max-memory gives it; an input that is not a regular
// file has the default limit without it.
Inspection inspect(const std::string& path, std::optional<unsigned long long> max_memory_mb = std::nullopt);

// The header's text field, as far as its NUL (Windows-1252, as the file
// has it), from a file's first bytes; empty when they do not hold it whole.
// The reader checks the field and keeps nothing of it: it is the drawing's
// own title line, for those who catalogue drawings.
std::string header_text(std::string_view first_bytes);

// The layer number, layer name and line width a record header gives through
// the attribute mapping; a layer of -1 for a header that names none.
struct RecordAttributes {
  int layer = -1;
  std::string layer_name;
  std::optional<double> width;
};
RecordAttributes attributes_of(const wmxAttributes& header);

}  // namespace mxdinfo
