// Where the DXF writer puts its (group code, value) pairs: a text file, or a
// list that tests compare with the tags they expect.
#pragma once

#include <iosfwd>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "convert/model.h"

namespace mxd {

class DxfSink {
 public:
  virtual ~DxfSink() = default;

  // A text value. No control character may reach a DXF value, nor a byte
  // that Windows-1252 leaves undefined: each becomes '?'.
  void text(int code, std::string_view cp1252_value);
  void integer(int code, long long value);
  void real(int code, double value);
  // x, y and z under code, code + 10 and code + 20 (10/20/30, 11/21/31, ...).
  void point(int code, const Point3& p);

 protected:
  virtual void write_tag(int code, std::string_view value) = 0;
};

// An ASCII DXF file: each group code right-aligned in three columns on its
// own line, then the value on the next.
class DxfTextSink : public DxfSink {
 public:
  explicit DxfTextSink(std::ostream& out) : out_(out) {}
  ~DxfTextSink() override;  // hands on what is still buffered
  DxfTextSink(const DxfTextSink&) = delete;
  DxfTextSink& operator=(const DxfTextSink&) = delete;
  void flush();

 protected:
  void write_tag(int code, std::string_view value) override;

 private:
  std::ostream& out_;
  std::string buffer_;  // tags gathered into large writes
};

using DxfTag = std::pair<int, std::string>;

class DxfTagCollector : public DxfSink {
 public:
  const std::vector<DxfTag>& tags() const { return tags_; }

 protected:
  void write_tag(int code, std::string_view value) override;

 private:
  std::vector<DxfTag> tags_;
};

}  // namespace mxd
