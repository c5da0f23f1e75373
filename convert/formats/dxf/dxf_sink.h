// Where the DXF writer puts its (group code, value) pairs: a text file, or a
// list that tests compare with the tags they expect.
#pragma once

#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "convert/text/block_writer.h"
#include "convert/model/model.h"

namespace mxd {

using DxfTag = std::pair<int, std::string>;

// Tags written together again and again (the head of every entity of one
// layer and style), put together once and then written whole.
class DxfTagRun {
 public:
  // As DxfSink's.
  void text(int code, std::string_view cp1252_value);
  void integer(int code, long long value);
  bool empty() const { return tags_.empty(); }

 private:
  friend class DxfSink;
  std::vector<DxfTag> tags_;
  std::string text_form_;  // the tags as a text sink writes them
};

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
  // Every tag of the run, in order.
  void run(const DxfTagRun& tags);
  // The block a text sink writes into, else null: the writer may fill it
  // through sinks of its own (a thread's, over a block of that thread).
  BlockWriter* text_block() const { return text_form_; }

 protected:
  // A sink that writes the text form hands its block: the tags then go
  // straight into it, a drawing's millions of them without a call each.
  explicit DxfSink(BlockWriter* text_form = nullptr) : text_form_(text_form) {}
  // Every tag of a sink without a block.
  virtual void write_tag(int code, std::string_view value) = 0;

 private:
  BlockWriter* text_form_;
};

// An ASCII DXF file: each group code right-aligned in three columns on its
// own line, then the value on the next.
class DxfTextSink : public DxfSink {
 public:
  explicit DxfTextSink(std::ostream& out) : DxfTextSink(std::make_unique<BlockWriter>(out)) {}
  // Into a block the caller owns, and flushes.
  explicit DxfTextSink(BlockWriter& out) : DxfSink(&out), out_(out) {}
  ~DxfTextSink() override;  // hands on what is still buffered
  DxfTextSink(const DxfTextSink&) = delete;
  DxfTextSink& operator=(const DxfTextSink&) = delete;
  void flush();

 protected:
  void write_tag(int code, std::string_view value) override;

 private:
  explicit DxfTextSink(std::unique_ptr<BlockWriter> own) : DxfSink(own.get()), out_(*own), own_(std::move(own)) {}

  BlockWriter& out_;                  // tags gathered into large writes
  std::unique_ptr<BlockWriter> own_;  // null in the caller's block
};

class DxfTagCollector : public DxfSink {
 public:
  const std::vector<DxfTag>& tags() const { return tags_; }

 protected:
  void write_tag(int code, std::string_view value) override;

 private:
  std::vector<DxfTag> tags_;
};

}  // namespace mxd
