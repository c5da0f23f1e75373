#include "reader/wmx_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <stdexcept>

#include "reader/wmx_attributes.h"
#include "reader/wmx_exception.h"
#include "reader/wmx_field_stream.h"
#include "reader/wmx_read_observer.h"

namespace {

// Hole groups name their positions by index and may share them: drilling,
// chamfering and tapping one position are three groups over it. A file is
// refused once its groups ask for more holes than 8 uses of every position
// plus a margin, so that a small file cannot ask for hundreds of millions of
// holes (each costs far more memory than the 24 bytes of its position).
constexpr std::uint64_t max_uses_per_position = 8;
constexpr std::uint64_t max_holes_beyond_positions = 65536;

// The file's observer on a cursor for as long as one of its reads lasts.
class Observing {
 public:
  Observing(wmxInputBuffer& in, wmxReadObserver* observer) : in_(in), before_(in.observer()) {
    in.set_observer(observer);
  }
  ~Observing() { in_.set_observer(before_); }
  Observing(const Observing&) = delete;
  Observing& operator=(const Observing&) = delete;

 private:
  wmxInputBuffer& in_;
  wmxReadObserver* before_;
};

// A failure of the cursor handed back to the stream that keeps the state
// between reads, on every way out of one.
class FailureKept {
 public:
  FailureKept(std::istream& stream, const wmxInputBuffer& in) : stream_(stream), in_(in) {}
  ~FailureKept() {
    if (in_.failed() && !stream_.fail()) stream_.setstate(std::ios::failbit | std::ios::eofbit);
  }
  FailureKept(const FailureKept&) = delete;
  FailureKept& operator=(const FailureKept&) = delete;

 private:
  std::istream& stream_;
  const wmxInputBuffer& in_;
};

}  // namespace

// `read` on the cursor of `stream`: a wmxFieldStream's own, or one over the
// stream's buffer made for this call, which starts from the stream's state.
template <class Read>
auto wmxFile::through(std::istream& stream, Read read) const {
  std::optional<wmxInputBuffer> made;
  auto* own = dynamic_cast<wmxFieldStream*>(&stream);
  wmxInputBuffer* in = own != nullptr ? &own->buffer() : &made.emplace(stream.rdbuf());
  in->set_failed(stream.fail());
  Observing observing(*in, observer_);
  FailureKept kept(stream, *in);
  return read(*in);
}

wmxFile::wmxFile(const wmxRecordMakers& makers) : makers_(&makers) {}
wmxFile::wmxFile() = default;
wmxFile::~wmxFile() = default;

const wmxRecordMakers& wmxFile::record_makers() const {
  if (makers_ == nullptr) throw std::logic_error("wmxFile: records read without record makers");
  return *makers_;
}

void wmxFile::raise_in_record(const wmxAttributes& header, int field_offset, const char* message) const {
  if (observer_ != nullptr) observer_->raised_in_record(header, field_offset, message);
  throw wmxReadError(message);
}

void wmxFile::note_section(wmxSection section, const wmxInputBuffer& in) const {
  if (observer_ != nullptr) observer_->section(section, in.offset());
}

char wmxFile::read_char(std::istream& stream) const {
  return through(stream, [](wmxInputBuffer& in) { return in.read_char(); });
}
int wmxFile::read_byte(std::istream& stream) const {
  return through(stream, [](wmxInputBuffer& in) { return in.read_byte(); });
}
int wmxFile::read_word(std::istream& stream) const {
  return through(stream, [](wmxInputBuffer& in) { return in.read_word(); });
}
int wmxFile::read_int(std::istream& stream) const {
  return through(stream, [](wmxInputBuffer& in) { return in.read_int(); });
}
unsigned int wmxFile::read_dword(std::istream& stream) const {
  return through(stream, [](wmxInputBuffer& in) { return in.read_dword(); });
}
double wmxFile::read_float(std::istream& stream) const {
  return through(stream, [](wmxInputBuffer& in) { return in.read_float(); });
}
double wmxFile::read_double(std::istream& stream) const {
  return through(stream, [](wmxInputBuffer& in) { return in.read_double(); });
}
giPoint2 wmxFile::read_point2(std::istream& stream) {
  return through(stream, [](wmxInputBuffer& in) { return in.read_point2(); });
}
giPoint3 wmxFile::read_point3(std::istream& stream) {
  return through(stream, [](wmxInputBuffer& in) { return in.read_point3(); });
}
void wmxFile::read_char_buffer(std::istream& stream, int len, std::vector<unsigned char>& buffer) const {
  through(stream, [&](wmxInputBuffer& in) { in.read_char_buffer(len, buffer); });
}
void wmxFile::read_char_buffer(std::istream& stream, int len, unsigned char* bytes) const {
  through(stream, [&](wmxInputBuffer& in) { in.read_char_buffer(len, bytes); });
}
utString wmxFile::read_string(std::istream& stream, int len) {
  return through(stream, [&](wmxInputBuffer& in) { return in.read_string(len); });
}
void wmxFile::skip(std::istream& stream, int n) const {
  through(stream, [&](wmxInputBuffer& in) { in.skip(n); });
}

const utString& wmxFile::layer_name(int index) const { return layers_[index].name(); }
int wmxFile::layer_state(int index) const { return layers_[index].state(); }

// By reference: a text asks for its string three times as it is translated.
const utString& wmxFile::text_string(int index) const {
  static const utString none;
  if (index < 0 || static_cast<std::size_t>(index) >= strings_.size()) return none;
  return strings_[static_cast<std::size_t>(index)];
}

const utString& wmxFile::font(int index) const {
  static const utString default_font("default_font");
  if (index < 0 || static_cast<std::size_t>(index) >= fonts_.size()) return default_font;
  return fonts_[static_cast<std::size_t>(index)];
}

trnabsTranslatorcoPrf wmxFile::make_translator(const trnabsContext& context, int index) {
  return objects_[static_cast<std::size_t>(index)]->make_translator(context);
}

void wmxFile::read(const char* file_name, int& ok) {
  ok = 0;
  int fd = ::open(file_name, O_RDONLY | O_CLOEXEC);
  struct stat info {};
  if (fd >= 0 && (::fstat(fd, &info) != 0 || S_ISDIR(info.st_mode))) {
    ::close(fd);
    fd = -1;
  }
  if (fd < 0) {
    if (error_channel_) error_channel_->message("DO_NOT_TRANSLATE", "Error: Could not open file '%s'\n", file_name);
    return;
  }
  wmxInputBuffer in(fd);  // closes the file on every way out
  read(in, ok);
}

void wmxFile::read(std::istream& stream, int& ok) {
  through(stream, [&](wmxInputBuffer& in) { read(in, ok); });
}

void wmxFile::read(wmxInputBuffer& in, int& ok) {
  ok = 0;
  Observing observing(in, observer_);
  try {
    read_sections(in);
  } catch (const wmxReadError& error) {
    if (observer_ != nullptr) observer_->failed(error.message());
    if (error_channel_)
      error_channel_->message("DO_NOT_TRANSLATE", "This file contains unsupported data and could not be read\n");
    return;
  }
  if (observer_ != nullptr) observer_->finished(in.offset());
  ok = 1;
}

void wmxFile::read_sections(wmxInputBuffer& in) {
  note_section(wmxSection::header, in);
  file_header_.read(in);
  note_section(wmxSection::layers, in);
  for (wmxLayer& layer : layers_) layer.read(in);
  note_section(wmxSection::figures, in);
  read_figures(in);

  note_section(wmxSection::hole_positions, in);
  positions_.reserve(positions_.size() + in.room_for(file_header_.num_holes(), hole_position_bytes));
  for (unsigned int i = 0; i < file_header_.num_holes(); ++i) positions_.push_back(in.read_point3());
  make_positioned_objects();

  read_table(in, wmxSection::text_strings, file_header_.num_strings(), strings_);
  read_table(in, wmxSection::fonts, file_header_.num_fonts(), fonts_);
  note_section(wmxSection::groups, in);
  for (int j = 0; j < file_header_.num_groups(); ++j) {
    if (observer_ != nullptr) observer_->table_entry(wmxSection::groups, j, in.offset());
    wmxGroup group(in);
  }

  // A field read that ran short raises only at the next read; the last field
  // has no next read, so a cut inside it is caught here.
  if (in.failed()) in.raise(0, "Unexpected data in file");
}

void wmxFile::make_positioned_objects() {
  std::uint64_t num_asked = 0;
  const std::uint64_t num_allowed = max_uses_per_position * positions_.size() + max_holes_beyond_positions;
  for (const auto& record : positioned_) {
    num_asked += static_cast<std::uint64_t>(std::max(0, record->num_positions()));
    if (num_asked > num_allowed)
      raise_in_record(record->header(), record_header_bytes + wmx_hole_body::num_holes.offset,
                      "More holes than the hole-position table can carry");
  }
  for (const auto& record : positioned_) {
    int made = 0;
    record->make_objects(objects_, positions_, made);
    if (!made)
      raise_in_record(record->header(), record_header_bytes + wmx_hole_body::first_position.offset,
                      "Hole position index out of range");
  }
}

void wmxFile::read_table(wmxInputBuffer& in, wmxSection section, int num_entries, std::vector<utString>& table) {
  note_section(section, in);
  for (int j = 0; j < num_entries; ++j) {
    if (observer_ != nullptr) observer_->table_entry(section, j, in.offset());
    int len = in.read_word();
    table.push_back(in.read_string(len));
  }
}
