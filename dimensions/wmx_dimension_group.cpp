#include "dimensions/wmx_dimension_group.h"

#include "dimensions/wmx_dimension_string.h"
#include "dimensions/wmx_group_translator.h"
#include "figures/wmx_dimension_curves.h"
#include "figures/wmx_object_error.h"
#include "reader/wmx_file.h"
#include "reader/wmx_layout.h"

namespace {

constexpr int string_type = 8;
constexpr int dimension_string_type = 18;
constexpr int dimension_info_type = 59;

// Inside a group only the dimension kinds have figures of their own; a LINE,
// CIRCLE or HOLE there is reported as unsupported.
std::unique_ptr<wmxObject> make_member(wmxFile* file, std::istream& stream, const wmxAttributescoPrf& header) {
  switch (header->type()) {
    case string_type:
    case dimension_string_type: return std::make_unique<wmxDimensionString>(file, stream, header);
    case 12: return std::make_unique<wmxDimensionLine>(file, stream, header);
    case 13: return std::make_unique<wmxDimensionArc>(file, stream, header);
    case 19: return std::make_unique<wmxDimensionArrow>(file, stream, header);
    default: return std::make_unique<wmxObjectError>(file, stream, header);
  }
}

}  // namespace

wmxDimensionGroup::wmxDimensionGroup(wmxFile* file, std::istream& stream, wmxAttributescoPrf& header,
                                     unsigned int& record_index, unsigned int num_figures)
    : header_(header) {
  bool has_text = false;
  file->skip(stream, record_body_bytes);
  ++record_index;
  for (; record_index < num_figures; ++record_index) {
    header = std::make_shared<wmxAttributes>(file, stream);
    if (header->continue_flag() == 0 || header->type() == dimension_info_type) {
      // The run has ended. A DIMSTRING closes a group that has no text yet.
      if (has_text || header->type() != dimension_string_type) return;
      members_.push_back(std::make_unique<wmxDimensionString>(file, stream, header));
      ++record_index;
      if (record_index == num_figures) break;
      header = std::make_shared<wmxAttributes>(file, stream);
      return;
    }
    members_.push_back(make_member(file, stream, header));
    if (header->type() == string_type || header->type() == dimension_string_type) has_text = true;
  }
  header = std::make_shared<wmxAttributes>();  // the figure records are used up
}

trnabsTranslatorcoPrf wmxDimensionGroup::make_translator(const trnabsContext& context) {
  giXform3 identity(giXformIdentity);
  auto* translator = new wmxGroupTranslator(sto_class_annDimension(), identity, context, this);
  trnabsTranslatorcoPrf result(translator);
  for (const auto& member : members_) translator->add_translator(member->make_translator(context));
  return result;
}

void wmxDimensionGroup::attributes(trnabsAttributeSet& set) const { header_->attributes(set); }

utString wmxDimensionGroup::name() const {
  utString text("wx");
  text << static_cast<int>(header_->record_num());
  return text;
}
