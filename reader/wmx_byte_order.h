// The one place that turns the file's little-endian bytes into numbers.
#pragma once

#include <cstdint>
#include <cstring>

class wmxByteOrder {
 public:
  enum Order { kLittleEndian };
  // Both sides little-endian: the bytes are taken in the order the file holds them.
  wmxByteOrder(Order from = kLittleEndian, Order to = kLittleEndian) : from_(from), to_(to) {}

  int int16(const unsigned char* p) const { return static_cast<std::int16_t>(p[0] | p[1] << 8); }
  std::int32_t int32(const unsigned char* p) const { return static_cast<std::int32_t>(uint32(p)); }
  double real32(const unsigned char* p) const {
    std::uint32_t bits = uint32(p);
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
  }
  double real64(const unsigned char* p) const {
    std::uint64_t bits = uint32(p) | std::uint64_t{uint32(p + 4)} << 32;
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
  }

 private:
  static std::uint32_t uint32(const unsigned char* p) {
    return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 | std::uint32_t{p[3]} << 24;
  }
  [[maybe_unused]] Order from_, to_;  // only one order exists so far
};
