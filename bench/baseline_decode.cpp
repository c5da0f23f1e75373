/*
 * Maps a drawing read-only and walks it once from front to back: header, 64-byte records, 24-byte
 * hole positions, then length-prefixed strings and fonts. Sizes are tested against the bytes left
 * before anything is read, and one running sum passes through all the sections. The counts are
 * stored early but the checksum only at the end, so a false result can leave counts filled in.
 */
#include "baseline_decode.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

namespace bench {

namespace {

// Copied rather than cast, because a field can lie at an odd offset, such as the double 5 bytes
// into a type 4 body.
template <class T>
T get(const char* p) {
  T v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// One record's fields, as the reader would hold them.
struct DecodedRecord {
  std::int8_t type, layer, colour, style, end_point_type, status, continue_flag, line_type;
  std::int16_t command, parent;
  std::uint32_t record_num;
  double d[6];
  std::int32_t i[4];
};

// Xors in one 8-byte word at a time and multiplies by the 64-bit FNV prime, so the order of the
// words counts too.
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
  if (end - p < 24576) return false;
  out.num_fonts = get<std::int16_t>(p + 274);
  out.num_figures = get<std::uint32_t>(p + 280);
  out.num_strings = get<std::int16_t>(p + 284);
  out.num_groups = get<std::int16_t>(p + 286);
  out.num_holes = get<std::uint32_t>(p + 604);
  p += 24576;  // the header and the layers
  // Dividing the bytes left avoids a product that could overflow: 130 bytes hold 2 records, so a
  // count of 3 returns false.
  if (static_cast<std::size_t>(end - p) / 64 < out.num_figures) return false;
  std::uint64_t sum = 0;
  for (std::uint32_t n = 0; n < out.num_figures; ++n, p += 64) {
    // Zeroed for each record, so fields its type does not set fold as 0; the struct's 80 bytes are
    // ten whole words for fold.
    DecodedRecord r{};
    r.type = get<std::int8_t>(p);
    r.layer = get<std::int8_t>(p + 1);
    r.colour = get<std::int8_t>(p + 2);
    r.style = get<std::int8_t>(p + 3);
    r.end_point_type = get<std::int8_t>(p + 4);
    r.status = get<std::int8_t>(p + 5);
    r.command = get<std::int16_t>(p + 6);
    r.parent = get<std::int16_t>(p + 8);
    r.continue_flag = get<std::int8_t>(p + 10);
    r.line_type = get<std::int8_t>(p + 11);
    r.record_num = get<std::uint32_t>(p + 12);
    const char* b = p + 16;
    switch (r.type) {
      case 4:  // packed hole body
        r.i[0] = get<std::int16_t>(b + 1);
        r.d[0] = get<double>(b + 5);
        r.d[1] = get<double>(b + 13);
        r.i[1] = static_cast<std::int32_t>(get<std::uint32_t>(b + 22));
        break;
      case 8:
      case 18:  // texts: binary32 fields widened
        r.d[0] = get<double>(b);
        r.d[1] = get<double>(b + 8);
        r.i[0] = get<std::int16_t>(b + 24);
        r.i[1] = get<std::int16_t>(b + 26);
        r.d[2] = get<float>(b + 28);
        r.d[3] = get<float>(b + 32);
        r.d[4] = get<float>(b + 36);
        break;
      default:
        for (int k = 0; k < 6; ++k) r.d[k] = get<double>(b + 8 * k);
    }
    sum = fold(sum, &r, sizeof r);
  }
  if (static_cast<std::size_t>(end - p) / 24 < out.num_holes) return false;
  for (std::uint32_t n = 0; n < out.num_holes; ++n, p += 24) {
    const double position[3] = {get<double>(p), get<double>(p + 8), get<double>(p + 16)};
    sum = fold(sum, position, sizeof position);
  }
  for (int n : {out.num_strings, out.num_fonts}) {
    for (int k = 0; k < n; ++k) {
      if (end - p < 2) return false;
      const int len = get<std::int16_t>(p);
      // The prefix is signed: a negative length is refused before it could move p backwards.
      if (len < 0 || end - p - 2 < len) return false;
      sum = fold(sum, p + 2, static_cast<std::size_t>(len));
      p += 2 + len;
    }
  }
  out.checksum = sum;
  return true;
}

}  // namespace

bool baseline_decode(const std::string& path, DecodedFile& out) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  // An empty file stops here, since mmap rejects a length of 0.
  if (::fstat(fd, &st) != 0 || st.st_size <= 0) {
    ::close(fd);
    return false;
  }
  const std::size_t size = static_cast<std::size_t>(st.st_size);
  void* mapped = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
  ::close(fd);
  if (mapped == MAP_FAILED) return false;
  const char* p = static_cast<const char*>(mapped);
  const bool ok = decode(p, p + size, out);
  ::munmap(mapped, size);
  return ok;
}

}  // namespace bench
