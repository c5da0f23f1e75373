// A short human summary of the model, for mxdimport without -o: the input
// and whether it was read, items by kind (compound members counted too),
// the failed items, the layers the items use, and the messages. Names and
// messages show their control characters escaped, as for a terminal.
#pragma once

#include <iosfwd>
#include <memory>

#include "convert/model/import.h"
#include "convert/model/model.h"

namespace mxd {

void write_summary(const Model& model, std::ostream& out);

// The same summary from a streamed import (import.h): each item is counted
// as it comes and only the tally is kept; the summary is written at end().
class SummaryWriter : public ItemVisitor {
 public:
  explicit SummaryWriter(std::ostream& out);
  ~SummaryWriter() override;
  void begin(const Model& model) override;
  void item(const Item& item) override;
  void end(const Model& model) override;

  class Tally;  // the writer's own

 private:
  std::ostream& out_;
  std::unique_ptr<Tally> tally_;
};

}  // namespace mxd
