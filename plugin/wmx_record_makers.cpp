// The one place where the table of record kinds gets the classes of the
// figure and dimension layers. Built at compile time: nothing here depends on
// static initialisers, which a static library's link may leave out.
#include "plugin/wmx_record_makers.h"

#include "dimensions/wmx_dimension_group.h"
#include "dimensions/wmx_dimension_string.h"
#include "figures/wmx_dimension_curves.h"
#include "figures/wmx_hole.h"
#include "figures/wmx_line.h"
#include "figures/wmx_object_error.h"

namespace {

template <class Figure>
std::unique_ptr<wmxObject> make(wmxFile* file, wmxInputBuffer& in, wmxAttributescoPrf header) {
  static_assert(alignof(Figure) <= 8, "figures take packed blocks of the pool, aligned to 8");
  return std::make_unique<Figure>(file, in, std::move(header));
}

std::unique_ptr<wmxObject> make_dimension_group(wmxFile* file, wmxInputBuffer& in, wmxAttributescoPrf& header,
                                                unsigned int& record_index, unsigned int num_figures) {
  return std::make_unique<wmxDimensionGroup>(file, in, header, record_index, num_figures);
}

// A hole group as the reader keeps it until the position table is read; the
// group itself stays as it is, and its holes point at it.
class wmxHoleGroupRecord final : public wmxPositionedRecord {
 public:
  wmxHoleGroupRecord(wmxFile* file, wmxInputBuffer& in, wmxAttributescoPrf header)
      : group_(file, in, std::move(header)) {}
  const wmxAttributes& header() const override { return *group_.attributes(); }
  int num_positions() const override { return group_.num_holes(); }
  unsigned int first_position() const override { return group_.first_position(); }
  void make_objects(wmxObjectList& objects, const std::vector<giPoint3>& positions, int& ok) const override {
    group_.make_holes(objects, positions, ok);
  }

 private:
  wmxHoleGroup group_;
};

std::unique_ptr<wmxPositionedRecord> make_hole_group(wmxFile* file, wmxInputBuffer& in,
                                                     wmxAttributescoPrf header) {
  return std::make_unique<wmxHoleGroupRecord>(file, in, std::move(header));
}

constexpr wmxRecordMakers velder_makers = wmxRecordMakers(make<wmxObjectError>)
                                              .figure(wmx_type::line, make<wmxLine>)
                                              .figure(wmx_type::circle, make<wmxArc>)
                                              .positioned(wmx_type::hole, make_hole_group)
                                              .figure(wmx_type::string, make<wmxDimensionString>)
                                              .figure(wmx_type::dim_string, make<wmxDimensionString>)
                                              .figure(wmx_type::dim_line, make<wmxDimensionLine>)
                                              .figure(wmx_type::dim_circle, make<wmxDimensionArc>)
                                              .figure(wmx_type::dim_arrow, make<wmxDimensionArrow>)
                                              .group(wmx_type::dim_info, make_dimension_group);

}  // namespace

const wmxRecordMakers& wmx_velder_record_makers() { return velder_makers; }
