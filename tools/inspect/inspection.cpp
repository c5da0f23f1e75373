/*
 * Runs the plug-in's reader over a file and turns the offset where a read fails into a section,
 * entry, record and field. inspect() drives it: it opens the input for its size, first bytes and
 * memory limit, opens the file again as a descriptor for the field stream, and lets the observer
 * fill the Inspection while the reader runs. Section sizes and the failure's place are worked out
 * afterwards from the noted start offsets, so those steps have to follow the read. The remaining
 * functions answer questions from what was gathered.
 */
#include "inspection.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "attributes/wmx_attribute_mapping.h"
#include "convert/model/opened_input.h"
#include "host/trnabs_attributes.h"
#include "plugin/wmx_record_makers.h"
#include "reader/wmx_field_stream.h"
#include "reader/wmx_read_observer.h"

namespace mxdinfo {

namespace {

// Writes straight into the Inspection it is given, so that object has to stay in place while the
// reader runs. The first short read and the first raised offset are kept; later ones do not
// replace them.
class Observer final : public wmxReadObserver {
 public:
  explicit Observer(Inspection& out) : out_(out) {}

  // Once a read has come up short the stream stands still: what starts after
  // it starts nowhere, and is not noted. (A header whose last field came up
  // short is still the header of the record the read stopped in.)
  void section(wmxSection section, std::uint64_t offset) override {
    if (!short_read_) out_.sections.push_back({section, offset, {}});
  }
  void table_entry(wmxSection section, int, std::uint64_t offset) override {
    if (!short_read_) out_.entries[section].push_back(offset);
  }
  void record(unsigned int index, std::uint64_t offset) override {
    if (!short_read_) out_.records.push_back({index, offset, {}});
  }
  void record_header(const wmxAttributescoPrf& header) override {
    // A header already attached stays, and the pointer stored here is what failed() later compares
    // by address to find the faulty record.
    if (!out_.records.empty() && !out_.records.back().header) out_.records.back().header = header;
  }
  void short_read(std::uint64_t offset) override {
    if (!short_read_) short_read_ = offset;
  }
  void raised(std::uint64_t offset, const char*) override {
    if (!raised_) raised_ = offset;
  }
  void raised_in_record(const wmxAttributes& header, int field_offset, const char*) override {
    record_fault_ = &header;
    record_fault_offset_ = field_offset;
  }
  void finished(std::uint64_t offset) override { out_.end_offset = offset; }
  void failed(const char* message) override {
    Failure failure;
    failure.message = message;
    // A short read fails only at the read after it: its place is the one that counts.
    if (short_read_) failure.offset = *short_read_;
    else if (raised_) failure.offset = *raised_;
    // A fault tied to a record's header outranks both offsets above, since it names the exact
    // field: a record at 4,000 with a fault at field offset 40 gives 4,040. When no noted record
    // holds that header, the earlier choice stands.
    if (record_fault_ != nullptr)
      for (const Record& r : out_.records)
        if (r.header.get() == record_fault_) failure.offset = r.offset + static_cast<std::uint64_t>(record_fault_offset_);
    out_.failure = failure;
  }

 private:
  Inspection& out_;
  std::optional<std::uint64_t> short_read_;
  std::optional<std::uint64_t> raised_;
  const wmxAttributes* record_fault_ = nullptr;
  int record_fault_offset_ = 0;
};

// An offset without a known field becomes an empty name, because a std::string must not be built
// from a null pointer.
const char* name_in(wmxFieldList fields, std::uint64_t offset) {
  const char* name = wmx_field_at(fields, static_cast<long long>(offset));
  return name != nullptr ? name : "";
}

// The section, entry, record and field that `failure.offset` lies in.
void locate(const Inspection& in, Failure& failure) {
  const std::uint64_t at = failure.offset;
  const Section* where = nullptr;
  // Sections are noted in reading order, so the last one starting at or before the offset holds
  // it. When an empty section shares its start with the next, the later one wins.
  for (const Section& s : in.sections)
    if (s.offset <= at) where = &s;
  if (where == nullptr) return;
  failure.section = where->section;
  const std::uint64_t into = at - where->offset;
  switch (where->section) {
    case wmxSection::header: failure.field = name_in(wmx_header_fields(), into); break;
    case wmxSection::layers:
      // Entries here have a fixed size, so division gives the entry and the remainder the byte
      // within it: if records were 40 bytes, byte 90 would be entry 2, byte 10.
      failure.entry = static_cast<long long>(into / layer_record_bytes);
      failure.field = name_in(wmx_layer_fields(), into % layer_record_bytes);
      break;
    case wmxSection::figures: {
      const Record* record = nullptr;
      for (const Record& r : in.records)
        if (r.offset <= at) record = &r;
      if (record == nullptr) break;
      failure.record = record->index;
      failure.header = record->header;
      const std::uint64_t in_record = at - record->offset;
      // The body's fields depend on the record type, which is known only from the header. Without
      // one, the offset is looked up among the header fields even if it lies beyond them.
      if (in_record < static_cast<std::uint64_t>(record_header_bytes) || !record->header)
        failure.field = name_in(wmx_record_header_fields(), in_record);
      else
        failure.field = name_in(wmx_body_fields(record->header->type()), in_record - record_header_bytes);
      break;
    }
    case wmxSection::hole_positions:
      failure.entry = static_cast<long long>(into / hole_position_bytes);
      failure.field = name_in(wmx_hole_position_fields(), into % hole_position_bytes);
      break;
    case wmxSection::text_strings:
    case wmxSection::fonts:
    case wmxSection::groups: {
      const auto found = in.entries.find(where->section);
      if (found == in.entries.end()) break;
      const std::vector<std::uint64_t>& starts = found->second;
      // These entries vary in length, so the noted starts are searched: with starts 100, 120 and
      // 150, offset 130 finds 150 as the next start, giving entry 1, byte 10. An offset equal to a
      // start belongs to the entry beginning there.
      const auto next = std::upper_bound(starts.begin(), starts.end(), at);
      if (next == starts.begin()) break;
      failure.entry = static_cast<long long>(next - starts.begin() - 1);
      const std::uint64_t in_entry = at - *(next - 1);
      failure.field = name_in(where->section == wmxSection::groups ? wmx_group_fields() : wmx_table_entry_fields(),
                              in_entry);
      break;
    }
  }
}

void size_sections(Inspection& in) {
  for (std::size_t i = 0; i < in.sections.size(); ++i) {
    // A section ends where the next begins. The last one has no successor and gets a size only
    // after a whole read, when the end offset marks its end.
    if (i + 1 < in.sections.size())
      in.sections[i].size = in.sections[i + 1].offset - in.sections[i].offset;
    else if (in.read)
      in.sections[i].size = in.end_offset - in.sections[i].offset;
  }
}

const char* entry_noun(wmxSection section) {
  switch (section) {
    case wmxSection::layers: return "layer";
    case wmxSection::hole_positions: return "hole position";
    case wmxSection::text_strings: return "text string";
    case wmxSection::fonts: return "font";
    case wmxSection::groups: return "group";
    default: return "entry";
  }
}

}  // namespace

// Takes the narrowest place known: a record before a table entry, and an entry before the bare
// section name. A record type without a name is shown by its number.
std::string Failure::place() const {
  std::string text;
  if (record) {
    text = "figure record " + std::to_string(*record);
    if (header) {
      const wmxRecordKind kind = wmx_record_kind(header->type());
      const std::string name = wmx_record_name(header->record_num()).c_str();
      text += " (" + name + ", " + (kind.name != nullptr ? kind.name : "type " + std::to_string(kind.code)) + ")";
    }
  } else if (entry) {
    text = std::string(entry_noun(section)) + " " + std::to_string(*entry);
  } else {
    text = wmx_section_name(section);
  }
  if (!field.empty()) text += ", " + field;
  return text;
}

// Null when the read did not reach that section. The pointer goes into the vector and is good only
// until the vector changes.
const Section* Inspection::section(wmxSection s) const {
  for (const Section& each : sections)
    if (each.section == s) return &each;
  return nullptr;
}

TableSize Inspection::table(wmxSection s) const {
  TableSize size;
  const Section* where = section(s);
  if (where == nullptr) return size;
  size.bytes = where->size;
  switch (s) {
    // A section was noted, so the reader has run and the file exists to be dereferenced here.
    case wmxSection::hole_positions: size.entries = static_cast<long long>(file->positions().size()); break;
    case wmxSection::text_strings: size.entries = static_cast<long long>(file->strings().size()); break;
    case wmxSection::fonts: size.entries = static_cast<long long>(file->fonts().size()); break;
    default: {
      const auto found = entries.find(s);
      size.entries = found == entries.end() ? 0 : static_cast<long long>(found->second.size());
      // A group whose read failed was not read whole.
      if (failure && failure->section == s && size.entries > 0) --size.entries;
      break;
    }
  }
  return size;
}

Inspection inspect(const std::string& path, std::optional<unsigned long long> max_memory_mb) {
  Inspection in;
  in.path = path;
  mxd::OpenedInput input = mxd::OpenedInput::open(path, max_memory_mb);
  if (input.open_error() != 0) {
    in.open_error = std::strerror(input.open_error());
    return in;
  }
  if (input.regular()) in.file_bytes = input.size_bytes();
  in.first_bytes = std::string(input.first_bytes());
  const int fd = ::open(input.file().opened.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    in.open_error = std::strerror(errno);
    return in;
  }
  in.file = std::make_unique<wmxFile>(wmx_velder_record_makers());
  Observer observer(in);
  in.file->set_observer(&observer);
  int ok = 0;
  bool past_end = false;
  {
    wmxFieldStream stream(fd);
    in.file->read(stream, ok);
    past_end = stream.fail();  // the reader's cursor came to the end of the bytes
  }
  // The file outlives this function inside the result while the observer is a local, so the
  // pointer to it is cleared before returning.
  in.file->set_observer(nullptr);
  in.read = ok == 1;
  unsigned long long limit_mb = 0;
  // A limit counts only against a read that did not finish.
  if (input.stopped_at_memory_limit(limit_mb) && !in.read) in.stopped_at_limit_mb = limit_mb;
  // Needs the read flag set above to decide whether the last section has an end.
  size_sections(in);
  if (in.failure) {
    in.failure->past_end = past_end;
    locate(in, *in.failure);
  }
  return in;
}

// The attribute set is local, so the layer name is copied out of it. What the header does not give
// keeps its default.
RecordAttributes attributes_of(const wmxAttributes& header) {
  trnabsAttributeSet set;
  header.attributes(set);
  RecordAttributes out;
  if (const trnabsLayer* layer = set.layer()) {
    out.layer = layer->number();
    out.layer_name = std::string(layer->name().view());
  }
  if (const double* width = set.line_width()) out.width = *width;
  return out;
}

std::string header_text(std::string_view first_bytes) {
  const wmxField& field = wmx_header::text;
  if (first_bytes.size() < static_cast<std::size_t>(field.end())) return {};
  const std::string_view text = first_bytes.substr(static_cast<std::size_t>(field.offset), static_cast<std::size_t>(field.bytes));
  // A field filled to its last byte has no NUL; find then returns npos and the whole field is
  // taken.
  return std::string(text.substr(0, text.find('\0')));
}

}  // namespace mxdinfo
