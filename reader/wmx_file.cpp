#include "reader/wmx_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>

#include "host/tra_string.h"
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

constexpr std::size_t reserve_limit_bytes = 1 << 12;

// True when the stream can no longer be read; end-of-file alone does not count.
bool dead(const std::istream& stream) { return stream.fail(); }

}  // namespace

wmxFile::wmxFile(const wmxRecordMakers& makers) : makers_(&makers) {}
wmxFile::wmxFile() = default;
wmxFile::~wmxFile() = default;

const wmxRecordMakers& wmxFile::record_makers() const {
  if (makers_ == nullptr) throw std::logic_error("wmxFile: records read without record makers");
  return *makers_;
}

std::uint64_t wmxFile::offset(std::istream& stream) const {
  if (bounded_ != nullptr && stream.rdbuf() == bounded_) return bounded_->offset();
  if (stream.rdbuf() == nullptr) return 0;
  const std::streamoff at = stream.rdbuf()->pubseekoff(0, std::ios::cur, std::ios::in);
  return at < 0 ? 0 : static_cast<std::uint64_t>(at);
}

// Room to reserve for `num_entries` entries of `entry_bytes` each that a
// count in the file announces: only as many as the bytes left can hold.
std::size_t wmxFile::room_for(std::istream& stream, std::uint64_t num_entries, std::size_t entry_bytes) const {
  if (bounded_ == nullptr || stream.rdbuf() != bounded_) return 0;
  return static_cast<std::size_t>(std::min<std::uint64_t>(num_entries, bounded_->bytes_left() / entry_bytes));
}

void wmxFile::raise(std::istream& stream, std::size_t consumed, const char* message) const {
  if (observer_ != nullptr) observer_->raised(offset(stream) - consumed, message);
  throw wmxReadError(message);
}

void wmxFile::raise_in_record(const wmxAttributes& header, int field_offset, const char* message) const {
  if (observer_ != nullptr) observer_->raised_in_record(header, field_offset, message);
  throw wmxReadError(message);
}

void wmxFile::note_section(wmxSection section, std::istream& stream) const {
  if (observer_ != nullptr) observer_->section(section, offset(stream));
}

// Exactly `n` bytes, or the stream left failed (`scratch` then holds what
// there was, zeros after it): a field across the end of the buffer (the
// refill gives the rest), at the end of the file, or from a stream of another
// kind. The inline read has tried the buffer already.
const unsigned char* wmxFile::field_bytes_slow(std::istream& stream, unsigned char* scratch, std::size_t n) const {
  const std::uint64_t at = observer_ != nullptr ? offset(stream) : 0;
  const auto want = static_cast<std::streamsize>(n);
  if (stream.rdbuf() == nullptr || stream.rdbuf()->sgetn(reinterpret_cast<char*>(scratch), want) != want) {
    stream.setstate(std::ios::failbit | std::ios::eofbit);
    if (observer_ != nullptr) observer_->short_read(at);
  }
  return scratch;
}

char wmxFile::read_char_slow(std::istream& stream) const {
  if (dead(stream)) raise(stream, 0, "stream found dead while reading char");
  unsigned char scratch = 0;
  return static_cast<char>(*field_bytes_slow(stream, &scratch, 1));
}

int wmxFile::read_byte_slow(std::istream& stream) const {
  try {
    return static_cast<signed char>(read_char(stream));
  } catch (const wmxReadError&) {
    raise(stream, 0, "stream found dead while reading byte");
  }
}

int wmxFile::read_word_slow(std::istream& stream) const {
  if (dead(stream)) raise(stream, 0, "stream found dead while reading word");
  unsigned char scratch[2] = {};
  return converter_.int16(field_bytes_slow(stream, scratch, sizeof scratch));
}

int wmxFile::read_int_slow(std::istream& stream) const {
  if (dead(stream)) raise(stream, 0, "stream found dead while reading int");
  unsigned char scratch[4] = {};
  return converter_.int32(field_bytes_slow(stream, scratch, sizeof scratch));
}

unsigned int wmxFile::read_dword_slow(std::istream& stream) const {
  try {
    return static_cast<unsigned int>(read_int(stream));
  } catch (const wmxReadError&) {
    raise(stream, 0, "stream found dead while reading dword");
  }
}

double wmxFile::read_float_slow(std::istream& stream) const {
  if (dead(stream)) raise(stream, 0, "stream found dead while reading float");
  unsigned char scratch[4] = {};
  return converter_.real32(field_bytes_slow(stream, scratch, sizeof scratch));
}

double wmxFile::read_double_slow(std::istream& stream) const {
  if (dead(stream)) raise(stream, 0, "stream found dead while reading double");
  unsigned char scratch[8] = {};
  return converter_.real64(field_bytes_slow(stream, scratch, sizeof scratch));
}

void wmxFile::read_char_buffer(std::istream& stream, int len, std::vector<unsigned char>& buffer) const {
  buffer.clear();
  if (len <= 0) return;
  // A length is no promise that the bytes are there: room beyond a few pages
  // is only taken as they arrive.
  buffer.reserve(std::min<std::size_t>(static_cast<std::size_t>(len), reserve_limit_bytes));
  for (int i = 0; i < len; ++i) buffer.push_back(static_cast<unsigned char>(read_char(stream)));
}

void wmxFile::read_char_buffer(std::istream& stream, int len, unsigned char* bytes) const {
  if (len <= 0) return;
  // Byte by byte, each raising as read_char does, unless the bounded reader
  // holds them all: then none of them can fail.
  if (const unsigned char* p = take_field(stream, static_cast<std::size_t>(len))) {
    std::memcpy(bytes, p, static_cast<std::size_t>(len));
    return;
  }
  for (int i = 0; i < len; ++i) bytes[i] = static_cast<unsigned char>(read_char(stream));
}

utString wmxFile::read_string(std::istream& stream, int len) {
  if (len < 0) raise(stream, 0, "invalid string length");
  // Grown as the bytes arrive: the field's length comes from the file.
  std::string bytes;
  int n = 0;
  bool terminated = false;
  while (n < len) {
    char byte = read_char(stream);
    ++n;
    if (byte == '\0') {
      terminated = true;
      break;
    }
    bytes.push_back(byte);
  }
  if (!terminated) raise(stream, static_cast<std::size_t>(n), "read_string expecting null terminator");
  utString text;  // a field that begins with NUL holds no text: the invalid string
  if (!bytes.empty())
    text = traString(traStringInputNarrow, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()).string();
  skip(stream, len - n);
  return text;
}

void wmxFile::skip(std::istream& stream, int n) const {
  if (dead(stream)) raise(stream, 0, "stream found dead while skipping data");
  long long moved = 0;
  if (n > 0) {
    char scratch[4096];
    while (moved < n) {
      std::streamsize want = std::min<long long>(n - moved, static_cast<long long>(sizeof scratch));
      std::streamsize got = stream.rdbuf()->sgetn(scratch, want);
      moved += got;
      if (got != want) {
        stream.setstate(std::ios::failbit | std::ios::eofbit);
        break;
      }
    }
  }
  if (dead(stream)) raise(stream, static_cast<std::size_t>(moved), "Unexpected data in file");
  if (moved != n) raise(stream, 0, "skipped the wrong distance");
}

utString wmxFile::layer_name(int index) { return layers_[index].name(); }
int wmxFile::layer_state(int index) const { return layers_[index].state(); }

utString wmxFile::text_string(int index) {
  if (index < 0 || static_cast<std::size_t>(index) >= strings_.size()) return utString();
  return strings_[static_cast<std::size_t>(index)];
}

utString wmxFile::font(int index) {
  if (index < 0 || static_cast<std::size_t>(index) >= fonts_.size()) return utString("default_font");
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
  wmxFieldStream stream(*this, fd);  // closes the file on every way out
  read(stream, ok);
}

void wmxFile::read(std::istream& stream, int& ok) {
  ok = 0;
  try {
    read_sections(stream);
  } catch (const wmxReadError& error) {
    if (observer_ != nullptr) observer_->failed(error.message());
    if (error_channel_)
      error_channel_->message("DO_NOT_TRANSLATE", "This file contains unsupported data and could not be read\n");
    return;
  }
  if (observer_ != nullptr) observer_->finished(offset(stream));
  ok = 1;
}

void wmxFile::read_sections(std::istream& stream) {
  note_section(wmxSection::header, stream);
  file_header_.read(this, stream);
  note_section(wmxSection::layers, stream);
  for (wmxLayer& layer : layers_) layer.read(this, stream);
  note_section(wmxSection::figures, stream);
  read_figures(stream);

  note_section(wmxSection::hole_positions, stream);
  positions_.reserve(positions_.size() + room_for(stream, file_header_.num_holes(), hole_position_bytes));
  for (unsigned int i = 0; i < file_header_.num_holes(); ++i) positions_.push_back(read_point3(stream));
  make_positioned_objects();

  read_table(stream, wmxSection::text_strings, file_header_.num_strings(), strings_);
  read_table(stream, wmxSection::fonts, file_header_.num_fonts(), fonts_);
  note_section(wmxSection::groups, stream);
  for (int j = 0; j < file_header_.num_groups(); ++j) {
    if (observer_ != nullptr) observer_->table_entry(wmxSection::groups, j, offset(stream));
    wmxGroup group(this, stream);
  }

  // A field read that ran short raises only at the next read; the last field
  // has no next read, so a cut inside it is caught here.
  if (dead(stream)) raise(stream, 0, "Unexpected data in file");
}

wmxAttributescoPrf wmxFile::read_record_header(std::istream& stream, unsigned int index) {
  if (observer_ == nullptr) return wmxAttributescoPrf(new wmxAttributes(this, stream));
  observer_->record(index, offset(stream));
  wmxAttributescoPrf header(new wmxAttributes(this, stream));
  observer_->record_header(header);
  return header;
}

void wmxFile::read_figures(std::istream& stream) {
  const unsigned int n = file_header_.num_figures();
  if (n == 0) return;
  const wmxRecordMakers& makers = record_makers();
  // An object per record at most, but for the holes that come later.
  objects_.reserve(objects_.size() + room_for(stream, n, record_bytes));
  for (unsigned int i = 0; i < n; ++i) {
    wmxAttributescoPrf h = read_record_header(stream, i);
    int row = wmx_record_kind_index(h->type());
    // A group hands back the first record it does not take, which may start
    // the next group.
    while (wmxRecordMakers::MakeGroup make_group = makers.group_of(row)) {
      objects_.push_back(make_group(this, stream, h, i, n));
      if (h->invalid()) return;  // the group used up the figure records
      row = wmx_record_kind_index(h->type());
    }
    if (wmxRecordMakers::MakePositioned make_positioned = makers.positioned_of(row))
      positioned_.push_back(make_positioned(this, stream, std::move(h)));
    else
      objects_.push_back(makers.figure_of(row)(this, stream, std::move(h)));
  }
}

void wmxFile::make_positioned_objects() {
  std::uint64_t num_asked = 0;
  const std::uint64_t num_allowed = max_uses_per_position * positions_.size() + max_holes_beyond_positions;
  for (const auto& record : positioned_) {
    num_asked += static_cast<std::uint64_t>(std::max(0, record->num_positions()));
    if (num_asked > num_allowed)
      raise_in_record(record->header(), record_header_bytes + hole_num_holes_offset,
                      "More holes than the hole-position table can carry");
  }
  for (const auto& record : positioned_) {
    int made = 0;
    record->make_objects(objects_, positions_, made);
    if (!made)
      raise_in_record(record->header(), record_header_bytes + hole_first_position_offset,
                      "Hole position index out of range");
  }
}

void wmxFile::read_table(std::istream& stream, wmxSection section, int num_entries, std::vector<utString>& table) {
  note_section(section, stream);
  for (int j = 0; j < num_entries; ++j) {
    if (observer_ != nullptr) observer_->table_entry(section, j, offset(stream));
    int len = read_word(stream);
    table.push_back(read_string(stream, len));
  }
}
