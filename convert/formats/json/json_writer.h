// The model as one JSON object, streamed to `out` as it is walked.
#pragma once

#include <iosfwd>
#include <memory>

#include "convert/model/import.h"
#include "convert/model/model.h"

namespace mxd {

void write_json(const Model& model, std::ostream& out);

// The same object written as a streamed import goes (import.h): the head at
// begin(), each item as it comes, the messages at end(). Nothing per item is
// kept, so a drawing of any size takes the memory of one item.
class JsonWriter : public ItemVisitor {
 public:
  explicit JsonWriter(std::ostream& out);
  ~JsonWriter() override;
  void begin(const Model& model) override;
  void item(const Item& item) override;
  void end(const Model& model) override;

  class Out;  // the writer's own

 private:
  std::unique_ptr<Out> json_;
  std::size_t num_items_ = 0;
};

}  // namespace mxd
