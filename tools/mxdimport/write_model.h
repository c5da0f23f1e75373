// The one place that turns a format into its writer: a new format adds its
// case here (and its row in the format table of command_line.cpp).
#pragma once

#include <cstddef>
#include <functional>
#include <iosfwd>
#include <memory>

#include "command_line.h"
#include "convert/drawing/drawing_options.h"
#include "convert/model/import.h"
#include "convert/model/model.h"

namespace mxd {

// Writes `model` to `out`; the drawing formats' warnings about items they
// leave out go to standard error.
void write_model(const Model& model, Format format, const DrawingOptions& drawing, std::ostream& out);

// The summary and JSON are written as the import goes, keeping no model; the
// other formats are written from the model once it is complete.
bool is_streamed(Format format);

// The writer of a streamed format, for import_file's visitor. It asks `open`
// for its stream once the read is over, with the read's result; a null
// stream writes nothing. It counts the failed items as they pass.
class StreamedWriter : public ItemVisitor {
 public:
  using Open = std::function<std::ostream*(bool read)>;
  StreamedWriter(Format format, Open open) : format_(format), open_(std::move(open)) {}
  void begin(const Model& model) override;
  void item(const Item& item) override;
  void end(const Model& model) override;
  std::size_t num_failed_items() const { return num_failed_items_; }

 private:
  Format format_;
  Open open_;
  std::unique_ptr<ItemVisitor> writer_;
  std::size_t num_failed_items_ = 0;
};

}  // namespace mxd
