// A WinMAX file written field by field, for tests, fuzz corpora, benchmarks
// and the generator. Every multi-byte field is little-endian.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <sstream>
#include <string>
#include <string_view>

struct MxdPoint2 {
  double x = 0.0;
  double y = 0.0;
};

struct MxdPoint3 {
  double x = 0.0;
  double y = 0.0;
  double z = 0.0;  // drawings are flat; a non-zero z is a deliberate fault
};

class MxdBytes {
 public:
  // Integer fields keep the low bits of `v`, so byte(-1) and byte(255) both
  // write 0xFF and word(-1) and word(65535) both write FF FF.
  MxdBytes& byte(int v);
  MxdBytes& word(int v);
  MxdBytes& dword(std::uint32_t v);
  MxdBytes& int32(std::int32_t v);
  MxdBytes& real32(float v);   // IEEE binary32
  MxdBytes& real64(double v);  // IEEE binary64
  MxdBytes& point2(MxdPoint2 p);
  MxdBytes& point3(MxdPoint3 p);
  // A fixed-length text field: `s`, then NULs up to `field_bytes`. When `s`
  // fills the field (or is longer) only its first `field_bytes` bytes are
  // written and the field holds no NUL, as broken files have it.
  MxdBytes& text(int field_bytes, std::string_view s);
  MxdBytes& raw(std::string_view bytes);
  MxdBytes& raw(std::initializer_list<unsigned char> bytes);
  MxdBytes& zeros(std::size_t n);
  MxdBytes& append(const MxdBytes& other);

  std::size_t size() const { return bytes_.size(); }
  const std::string& bytes() const { return bytes_; }

  // Overwrite bytes already written; `at` past the end throws
  // std::out_of_range.
  MxdBytes& set_byte(std::size_t at, int v);
  MxdBytes& set_word(std::size_t at, int v);
  MxdBytes& set_dword(std::size_t at, std::uint32_t v);
  MxdBytes& set_raw(std::size_t at, std::string_view bytes);
  // Keeps the first `n` bytes; an `n` beyond the size changes nothing.
  MxdBytes& truncate(std::size_t n);
  MxdBytes& clear();

  std::istringstream stream() const;
  // Throws std::runtime_error when the file cannot be written.
  void write_file(const std::string& path) const;

 private:
  MxdBytes& put_le(std::uint64_t v, int num_bytes);
  MxdBytes& set_le(std::size_t at, std::uint64_t v, int num_bytes);

  std::string bytes_;
};
