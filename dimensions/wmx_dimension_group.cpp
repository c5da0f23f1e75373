#include "dimensions/wmx_dimension_group.h"

#include "attributes/wmx_attribute_mapping.h"
#include "dimensions/wmx_dimension_string.h"
#include "dimensions/wmx_group_translator.h"
#include "reader/wmx_file.h"
#include "reader/wmx_format.h"
#include "reader/wmx_input_buffer.h"

wmxDimensionGroup::wmxDimensionGroup(wmxFile* file, wmxInputBuffer& in, wmxAttributescoPrf& header,
                                     unsigned int& record_index, unsigned int num_figures)
    : header_(header) {
  read_members(file, in, header, record_index, num_figures);
  // Kept at its size, not at what doubling grew it to: a drawing has many
  // groups of a few members each.
  members_.shrink_to_fit();
}

void wmxDimensionGroup::read_members(wmxFile* file, wmxInputBuffer& in, wmxAttributescoPrf& header,
                                     unsigned int& record_index, unsigned int num_figures) {
  const wmxRecordMakers& makers = file->record_makers();
  bool has_text = false;
  in.skip(record_body_bytes);
  ++record_index;
  for (; record_index < num_figures; ++record_index) {
    header = file->read_record_header(in, record_index);
    const int type = header->type();
    const wmxGroupStep step = wmx_group_step(type, header->continue_flag(), has_text);
    if (step == wmxGroupStep::not_member) return;
    // Inside a group only the dimension kinds and texts are figures of their
    // own; a LINE, CIRCLE or HOLE there is reported as unsupported.
    members_.push_back(makers.member_of(wmx_record_kind_index(type))(file, in, std::move(header)));
    if (step == wmxGroupStep::last_member) {
      ++record_index;
      if (record_index == num_figures) break;
      header = file->read_record_header(in, record_index);
      return;
    }
    if (wmx_record_kind(type).text) has_text = true;
  }
  header = wmxAttributescoPrf(new wmxAttributes());  // the figure records are used up
}

trnabsTranslatorcoPrf wmxDimensionGroup::make_translator(const trnabsContext& context) {
  giXform3 identity(giXformIdentity);
  auto* translator = new wmxGroupTranslator(sto_class_annDimension(), identity, context, this);
  trnabsTranslatorcoPrf result(translator);
  for (const auto& member : members_) translator->add_translator(member->make_translator(context));
  return result;
}

void wmxDimensionGroup::attributes(trnabsAttributeSet& set) const { header_->attributes(set); }

utString wmxDimensionGroup::name() const { return wmx_record_name(header_->record_num()); }
