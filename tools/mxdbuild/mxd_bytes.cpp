/*
 * Builds a file image in one byte string, by appending fields and by patching those already there.
 * Integers and the bit patterns of reals are split into bytes by shifting, in put_le for appends
 * and set_le for patches, so the result does not depend on the host's byte order. Patches all end
 * in set_raw, which checks their bounds and never changes the size.
 */
#include "mxdbuild/mxd_bytes.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <stdexcept>

// The lowest byte goes first: 0x1234 as two bytes is appended as 34 12.
MxdBytes& MxdBytes::put_le(std::uint64_t v, int num_bytes) {
  for (int i = 0; i < num_bytes; ++i) bytes_.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
  return *this;
}

MxdBytes& MxdBytes::set_le(std::size_t at, std::uint64_t v, int num_bytes) {
  // Room for the widest field, so num_bytes must not exceed 8.
  char field[8];
  for (int i = 0; i < num_bytes; ++i) field[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
  return set_raw(at, std::string_view(field, static_cast<std::size_t>(num_bytes)));
}

MxdBytes& MxdBytes::byte(int v) { return put_le(static_cast<std::uint32_t>(v), 1); }
MxdBytes& MxdBytes::word(int v) { return put_le(static_cast<std::uint32_t>(v), 2); }
MxdBytes& MxdBytes::dword(std::uint32_t v) { return put_le(v, 4); }
MxdBytes& MxdBytes::int32(std::int32_t v) { return put_le(static_cast<std::uint32_t>(v), 4); }

MxdBytes& MxdBytes::real32(float v) {
  std::uint32_t bits = 0;
  std::memcpy(&bits, &v, sizeof bits);
  return put_le(bits, 4);
}

MxdBytes& MxdBytes::real64(double v) {
  std::uint64_t bits = 0;
  std::memcpy(&bits, &v, sizeof bits);
  return put_le(bits, 8);
}

MxdBytes& MxdBytes::point2(MxdPoint2 p) { return real64(p.x).real64(p.y); }
MxdBytes& MxdBytes::point3(MxdPoint3 p) { return real64(p.x).real64(p.y).real64(p.z); }

MxdBytes& MxdBytes::text(int field_bytes, std::string_view s) {
  // A negative width would become a huge size in the cast below, so it writes nothing.
  if (field_bytes <= 0) return *this;
  const std::size_t field = static_cast<std::size_t>(field_bytes);
  const std::size_t kept = std::min(field, s.size());
  bytes_.append(s.data(), kept);
  return zeros(field - kept);
}

MxdBytes& MxdBytes::raw(std::string_view bytes) {
  bytes_.append(bytes.data(), bytes.size());
  return *this;
}

MxdBytes& MxdBytes::raw(std::initializer_list<unsigned char> bytes) {
  for (unsigned char b : bytes) bytes_.push_back(static_cast<char>(b));
  return *this;
}

MxdBytes& MxdBytes::zeros(std::size_t n) {
  bytes_.append(n, '\0');
  return *this;
}

MxdBytes& MxdBytes::append(const MxdBytes& other) { return raw(other.bytes_); }

MxdBytes& MxdBytes::set_byte(std::size_t at, int v) { return set_le(at, static_cast<std::uint32_t>(v), 1); }
MxdBytes& MxdBytes::set_word(std::size_t at, int v) { return set_le(at, static_cast<std::uint32_t>(v), 2); }
MxdBytes& MxdBytes::set_dword(std::size_t at, std::uint32_t v) { return set_le(at, v, 4); }

MxdBytes& MxdBytes::set_raw(std::size_t at, std::string_view bytes) {
  // Testing `at` first keeps the subtraction from wrapping below zero. With 10 bytes held, a write
  // at 8 may be two bytes long but not three.
  if (at > bytes_.size() || bytes_.size() - at < bytes.size())
    throw std::out_of_range("MxdBytes: write at " + std::to_string(at) + " past the end (" +
                            std::to_string(bytes_.size()) + " bytes)");
  bytes_.replace(at, bytes.size(), bytes.data(), bytes.size());
  return *this;
}

MxdBytes& MxdBytes::truncate(std::size_t n) {
  // Without the test, resize would lengthen a shorter string with NULs.
  if (n < bytes_.size()) bytes_.resize(n);
  return *this;
}

MxdBytes& MxdBytes::clear() {
  bytes_.clear();
  return *this;
}

std::istringstream MxdBytes::stream() const {
  return std::istringstream(bytes_, std::ios::in | std::ios::binary);
}

void MxdBytes::write_file(const std::string& path) const {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes_.data(), static_cast<std::streamsize>(bytes_.size()));
  // Closing flushes what is still buffered, so a failure of that last write shows in the test that
  // follows; the destructor would hide it.
  out.close();
  if (!out) throw std::runtime_error("cannot write " + path);
}
