// The model as one JSON object, streamed to `out` as it is walked.
#pragma once

#include <iosfwd>

#include "convert/model/import.h"
#include "convert/model/model.h"
#include "convert/text/json_emitter.h"

namespace mxd {

struct ContourReport;

// With `contours`, the object ends with the contour report under
// "contours", the pieces of each contour named (contour_report.h).
void write_json(const Model& model, std::ostream& out, const ContourReport* contours = nullptr);

// The same object written as a streamed import goes (import.h): the head at
// begin(), each item as it comes, the messages at end(). Nothing per item is
// kept, so a drawing of any size takes the memory of one item.
class JsonWriter : public ItemVisitor {
 public:
  explicit JsonWriter(std::ostream& out) : json_(out) {}
  void begin(const Model& model) override;
  void item(const Item& item) override;
  void end(const Model& model) override;
  void set_contours(const ContourReport* contours) { contours_ = contours; }

 private:
  JsonEmitter json_;
  const ContourReport* contours_ = nullptr;
};

}  // namespace mxd
