// A dimension: a type 59 record and the records that continue it, read as one
// figure that reaches the host as one annDimension compound.
#pragma once


#include "host/ut_string.h"
#include "reader/wmx_attributes.h"
#include "reader/wmx_object.h"

class wmxFile;
class wmxInputBuffer;

class wmxDimensionGroup : public wmxObject {
 public:
  // Shares the driver's header handle and record position: on return they
  // name the first record that is not a member (its body unread), or hold an
  // invalid header with record_index == num_figures.
  wmxDimensionGroup(wmxFile* file, wmxInputBuffer& in, wmxAttributescoPrf& header, unsigned int& record_index,
                    unsigned int num_figures);
  trnabsTranslatorcoPrf make_translator(const trnabsContext& context) override;
  void attributes(trnabsAttributeSet& set) const override;
  ~wmxDimensionGroup() override = default;

  utString name() const;
  const wmxObjectList& members() const { return members_; }

 private:
  void read_members(wmxFile* file, wmxInputBuffer& in, wmxAttributescoPrf& header, unsigned int& record_index,
                    unsigned int num_figures);

  wmxAttributescoPrf header_;
  wmxObjectList members_;
};
