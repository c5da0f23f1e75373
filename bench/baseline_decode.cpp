/*
 * Maps a file read-only and walks it once, front to back. One cursor steps over the header and
 * layers, the figure records, the hole positions, then the string and font tables; each section is
 * found only by passing the one before it, so the order of the steps must match the file's. Every
 * section is checked against the bytes left before it is read, and the first that does not fit
 * ends the decode with false. One running sum goes through all the sections, so the checksum
 * depends on their order too.
 */
#include "baseline_decode.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "reader/wmx_format.h"

namespace bench {

namespace {

// Copies the bytes out because a field may lie at an address not aligned for T. The caller must
// have checked that they are there.
template <class T>
T get(const char* p) {
  T v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// One record's fields, as the reader would hold them.
struct DecodedRecord {
  // No padding arises: 16 bytes come before the doubles and 16 after them, so the struct folds as
  // whole eight-byte words.
  std::int8_t type, layer, colour, style, end_point_type, status, continue_flag, line_type;
  std::int16_t command, parent;
  std::uint32_t record_num;
  double d[record_body_bytes / real64_bytes];
  std::int32_t i[4];
};

std::uint64_t fold(std::uint64_t sum, const void* bytes, std::size_t n) {
  const unsigned char* p = static_cast<const unsigned char*>(bytes);
  for (std::size_t k = 0; k + 8 <= n; k += 8) {
    std::uint64_t v;
    std::memcpy(&v, p + k, 8);
    sum = (sum ^ v) * 0x100000001B3u;
  }
  return sum;
}

bool decode(const char* p, const char* end, DecodedFile& out) {
  namespace header = wmx_header;
  namespace field = wmx_record_header;
  namespace hole = wmx_hole_body;
  namespace text = wmx_text_body;
  if (end - p < figures_offset) return false;
  out.num_fonts = get<std::int16_t>(p + header::num_fonts.offset);
  out.num_figures = get<std::uint32_t>(p + header::num_figures.offset);
  out.num_strings = get<std::int16_t>(p + header::num_strings.offset);
  out.num_groups = get<std::int16_t>(p + header::num_groups.offset);
  out.num_holes = get<std::uint32_t>(p + header::num_holes.offset);
  p += figures_offset;  // the header and the layers
  // Dividing the bytes left, rather than multiplying the count, cannot overflow whatever count the
  // file gives. This one test covers the whole loop, which checks nothing per record.
  if (static_cast<std::size_t>(end - p) / record_bytes < out.num_figures) return false;
  std::uint64_t sum = 0;
  for (std::uint32_t n = 0; n < out.num_figures; ++n, p += record_bytes) {
    // Zeroed for each record, because most cases fill only some of d and i while the fold takes
    // the whole struct; leftovers would make the checksum vary.
    DecodedRecord r{};
    r.type = get<std::int8_t>(p + field::type.offset);
    r.layer = get<std::int8_t>(p + field::layer.offset);
    r.colour = get<std::int8_t>(p + field::colour.offset);
    r.style = get<std::int8_t>(p + field::style.offset);
    r.end_point_type = get<std::int8_t>(p + field::end_point_type.offset);
    r.status = get<std::int8_t>(p + field::status.offset);
    r.command = get<std::int16_t>(p + field::command.offset);
    r.parent = get<std::int16_t>(p + field::parent.offset);
    r.continue_flag = get<std::int8_t>(p + field::continue_flag.offset);
    r.line_type = get<std::int8_t>(p + field::line_type.offset);
    r.record_num = get<std::uint32_t>(p + field::record_num.offset);
    const char* b = p + record_header_bytes;
    switch (r.type) {
      case wmx_type::hole:
        r.i[0] = get<std::int16_t>(b + hole::num_holes.offset);
        r.d[0] = get<double>(b + hole::diameter.offset);
        r.d[1] = get<double>(b + hole::real1.offset);
        r.i[1] = static_cast<std::int32_t>(get<std::uint32_t>(b + hole::first_position.offset));
        break;
      case wmx_type::string:
      case wmx_type::dim_string:  // binary32 fields widened
        r.d[0] = get<double>(b + text::position.offset);
        r.d[1] = get<double>(b + text::position.offset + real64_bytes);
        r.i[0] = get<std::int16_t>(b + text::string_index.offset);
        r.i[1] = get<std::int16_t>(b + text::font_index.offset);
        r.d[2] = get<float>(b + text::char_width.offset);
        r.d[3] = get<float>(b + text::height.offset);
        r.d[4] = get<float>(b + text::angle.offset);
        break;
      default:  // as six binary64
        for (int k = 0; k < record_body_bytes / real64_bytes; ++k) r.d[k] = get<double>(b + real64_bytes * k);
    }
    sum = fold(sum, &r, sizeof r);
  }
  if (static_cast<std::size_t>(end - p) / hole_position_bytes < out.num_holes) return false;
  for (std::uint32_t n = 0; n < out.num_holes; ++n, p += hole_position_bytes) {
    const double position[3] = {get<double>(p + wmx_hole_position::x.offset),
                                get<double>(p + wmx_hole_position::y.offset),
                                get<double>(p + wmx_hole_position::z.offset)};
    sum = fold(sum, position, sizeof position);
  }
  // Strings come before fonts. A negative count runs the inner loop zero times.
  for (int n : {out.num_strings, out.num_fonts}) {
    for (int k = 0; k < n; ++k) {
      if (end - p < wmx_table_entry::text.offset) return false;
      const int len = get<std::int16_t>(p + wmx_table_entry::length.offset);
      // The sign is tested first, since a negative length would become a huge size in the fold. A
      // length of 0 passes and moves the cursor over the entry's fixed part alone.
      if (len < 0 || end - p - wmx_table_entry::text.offset < len) return false;
      sum = fold(sum, p + wmx_table_entry::text.offset, static_cast<std::size_t>(len));
      p += wmx_table_entry::text.offset + len;
    }
  }
  // Set only on success, whereas the counts are stored from the header on, so a false return can
  // leave counts without their checksum.
  out.checksum = sum;
  return true;
}

}  // namespace

bool baseline_decode(const std::string& path, DecodedFile& out) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || st.st_size <= 0) {
    ::close(fd);
    return false;
  }
  const std::size_t size = static_cast<std::size_t>(st.st_size);
  // The mapping outlives the descriptor, which can therefore be closed before the result is
  // tested.
  void* mapped = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
  ::close(fd);
  if (mapped == MAP_FAILED) return false;
  const char* p = static_cast<const char*>(mapped);
  const bool ok = decode(p, p + size, out);
  ::munmap(mapped, size);
  return ok;
}

}  // namespace bench
