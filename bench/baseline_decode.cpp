#include "baseline_decode.h"

#include <cstdio>
#include <cstring>

namespace bench {

namespace {

template <class T>
T get(const char* p) {
  T v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

}  // namespace

bool baseline_decode(const std::string& path, std::string& bytes, DecodedFile& out) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return false;
  std::fseek(f, 0, SEEK_END);
  long size = std::ftell(f);
  std::fseek(f, 0, SEEK_SET);
  bytes.resize(static_cast<std::size_t>(size));
  std::size_t got = std::fread(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
  if (got != bytes.size() || bytes.size() < 24576) return false;
  const char* p = bytes.data();
  const char* end = p + bytes.size();
  out.num_fonts = get<std::int16_t>(p + 274);
  out.num_figures = get<std::uint32_t>(p + 280);
  out.num_strings = get<std::int16_t>(p + 284);
  out.num_groups = get<std::int16_t>(p + 286);
  out.num_holes = get<std::uint32_t>(p + 604);
  p += 24576;
  if (static_cast<std::size_t>(end - p) / 64 < out.num_figures) return false;
  out.records.resize(out.num_figures);
  for (DecodedRecord& r : out.records) {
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
      case 18:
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
    p += 64;
  }
  if (static_cast<std::size_t>(end - p) / 24 < out.num_holes) return false;
  out.positions.resize(std::size_t{out.num_holes} * 3);
  std::memcpy(out.positions.data(), p, out.positions.size() * sizeof(double));
  p += out.positions.size() * sizeof(double);
  for (auto* table : {&out.strings, &out.fonts}) {
    int n = table == &out.strings ? out.num_strings : out.num_fonts;
    for (int k = 0; k < n; ++k) {
      if (end - p < 2) return false;
      int len = get<std::int16_t>(p);
      if (len < 0 || end - p - 2 < len) return false;
      table->push_back(p + 2);
      p += 2 + len;
    }
  }
  return true;
}

}  // namespace bench
