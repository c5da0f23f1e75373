#include "reader/wmx_file.h"

#include <algorithm>
#include <cstdint>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <string>

#include "dimensions/wmx_dimension_group.h"
#include "figures/wmx_hole.h"
#include "figures/wmx_object.h"
#include "host/tra_string.h"
#include "reader/wmx_attributes.h"
#include "reader/wmx_exception.h"
#include "reader/wmx_figure_dispatch.h"
#include "reader/wmx_input_buffer.h"

namespace {

constexpr std::uint64_t max_holes_beyond_positions = 65536;

constexpr std::size_t reserve_limit_bytes = 1 << 12;

// True when the stream can no longer be read; end-of-file alone does not count.
bool dead(const std::istream& stream) { return stream.fail(); }


}  // namespace

wmxFile::wmxFile() = default;
wmxFile::~wmxFile() = default;

// Exactly `n` bytes, or the stream left failed (`scratch` then holds what
// there was, zeros after it).
// Bytes come straight from the reader's own buffer when the stream has one:
// a field read is then a bounds check, not a virtual stream call.
const unsigned char* wmxFile::field_bytes(std::istream& stream, unsigned char* scratch, std::size_t n) const {
  if (stream.rdbuf() == fast_buffer_ && fast_buffer_ != nullptr)
    if (const unsigned char* p = fast_buffer_->take(n)) return p;
  const auto want = static_cast<std::streamsize>(n);
  if (stream.rdbuf() == nullptr || stream.rdbuf()->sgetn(reinterpret_cast<char*>(scratch), want) != want)
    stream.setstate(std::ios::failbit | std::ios::eofbit);
  return scratch;
}

char wmxFile::read_char(std::istream& stream) const {
  if (dead(stream)) throw wmxReadError("stream found dead while reading char");
  unsigned char scratch = 0;
  return static_cast<char>(*field_bytes(stream, &scratch, 1));
}

int wmxFile::read_byte(std::istream& stream) const {
  try {
    return static_cast<signed char>(read_char(stream));
  } catch (const wmxReadError&) {
    throw wmxReadError("stream found dead while reading byte");
  }
}

int wmxFile::read_word(std::istream& stream) const {
  if (dead(stream)) throw wmxReadError("stream found dead while reading word");
  unsigned char scratch[2] = {};
  return converter_.int16(field_bytes(stream, scratch, sizeof scratch));
}

int wmxFile::read_int(std::istream& stream) const {
  if (dead(stream)) throw wmxReadError("stream found dead while reading int");
  unsigned char scratch[4] = {};
  return converter_.int32(field_bytes(stream, scratch, sizeof scratch));
}

unsigned int wmxFile::read_dword(std::istream& stream) const {
  try {
    return static_cast<unsigned int>(read_int(stream));
  } catch (const wmxReadError&) {
    throw wmxReadError("stream found dead while reading dword");
  }
}

double wmxFile::read_float(std::istream& stream) const {
  if (dead(stream)) throw wmxReadError("stream found dead while reading float");
  unsigned char scratch[4] = {};
  return converter_.real32(field_bytes(stream, scratch, sizeof scratch));
}

double wmxFile::read_double(std::istream& stream) const {
  if (dead(stream)) throw wmxReadError("stream found dead while reading double");
  unsigned char scratch[8] = {};
  return converter_.real64(field_bytes(stream, scratch, sizeof scratch));
}

giPoint2 wmxFile::read_point2(std::istream& stream) {
  double x = read_double(stream);
  double y = read_double(stream);
  return giPoint2(x, y);
}

giPoint3 wmxFile::read_point3(std::istream& stream) {
  double x = read_double(stream);
  double y = read_double(stream);
  double z = read_double(stream);
  return giPoint3(x, y, z);
}

void wmxFile::read_char_buffer(std::istream& stream, int len, std::vector<unsigned char>& buffer) const {
  buffer.clear();
  if (len <= 0) return;
  // A length is no promise that the bytes are there: room beyond a few pages
  // is only taken as they arrive.
  buffer.reserve(std::min<std::size_t>(static_cast<std::size_t>(len), reserve_limit_bytes));
  for (int i = 0; i < len; ++i) buffer.push_back(static_cast<unsigned char>(read_char(stream)));
}

utString wmxFile::read_string(std::istream& stream, int len) {
  if (len < 0) throw wmxReadError("invalid string length");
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
  if (!terminated) throw wmxReadError("read_string expecting null terminator");
  utString text;  // a field that begins with NUL holds no text: the invalid string
  if (!bytes.empty())
    text = traString(traStringInputNarrow, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()).string();
  skip(stream, len - n);
  return text;
}

void wmxFile::skip(std::istream& stream, int n) const {
  if (dead(stream)) throw wmxReadError("stream found dead while skipping data");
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
  if (dead(stream)) throw wmxReadError("Unexpected data in file");
  if (moved != n) throw wmxReadError("skipped the wrong distance");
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
  wmxInputBuffer buffer(fd);  // closes the file on every way out
  std::istream stream(&buffer);
  read(stream, ok);
}

void wmxFile::read(std::istream& stream, int& ok) {
  ok = 0;
  struct FastBuffer {  // only for the length of this read
    wmxInputBuffer*& slot;
    ~FastBuffer() { slot = nullptr; }
  } fast{fast_buffer_};
  fast_buffer_ = dynamic_cast<wmxInputBuffer*>(stream.rdbuf());
  try {
    read_sections(stream);
  } catch (const wmxReadError&) {
    if (error_channel_)
      error_channel_->message("DO_NOT_TRANSLATE", "This file contains unsupported data and could not be read\n");
    return;
  }
  ok = 1;
}

void wmxFile::read_sections(std::istream& stream) {
  file_header_.read(this, stream);
  for (wmxLayer& layer : layers_) layer.read(this, stream);
  read_figures(stream);

  for (unsigned int i = 0; i < file_header_.num_holes(); ++i) positions_.push_back(read_point3(stream));
  // Hole groups may reuse positions without limit, so a small file could ask
  // for hundreds of millions of holes. A drawing uses each position about
  // once; past that, plus a generous margin, the file is refused.
  std::uint64_t num_holes_asked = 0;
  for (const auto& group : hole_groups_) num_holes_asked += static_cast<std::uint64_t>(std::max(0, group->num_holes()));
  if (num_holes_asked > positions_.size() + max_holes_beyond_positions)
    throw wmxReadError("More holes than the hole-position table can carry");
  for (const auto& group : hole_groups_) {
    int made = 0;
    group->make_holes(objects_, positions_, made);
    if (!made) throw wmxReadError("Hole position index out of range");
  }

  read_table(stream, file_header_.num_strings(), strings_);
  read_table(stream, file_header_.num_fonts(), fonts_);
  for (int j = 0; j < file_header_.num_groups(); ++j) wmxGroup group(this, stream);

  // A field read that ran short raises only at the next read; the last field
  // has no next read, so a cut inside it is caught here.
  if (dead(stream)) throw wmxReadError("Unexpected data in file");
}

void wmxFile::read_figures(std::istream& stream) {
  const unsigned int n = file_header_.num_figures();
  for (unsigned int i = 0; i < n; ++i) {
    wmxAttributescoPrf h = std::make_shared<wmxAttributes>(this, stream);
    while (!h->invalid() && h->type() == 59)
      objects_.push_back(std::make_unique<wmxDimensionGroup>(this, stream, h, i, n));
    if (h->invalid()) break;  // a group used up the figure records
    if (h->type() == 4)
      hole_groups_.push_back(std::make_unique<wmxHoleGroup>(this, stream, h));
    else
      objects_.push_back(wmx_make_figure(this, stream, h));
  }
}

void wmxFile::read_table(std::istream& stream, int num_entries, std::vector<utString>& table) {
  for (int j = 0; j < num_entries; ++j) {
    int len = read_word(stream);
    table.push_back(read_string(stream, len));
  }
}
