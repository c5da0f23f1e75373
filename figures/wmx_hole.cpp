#include "figures/wmx_hole.h"

#include <cstdint>

#include "attributes/wmx_attribute_mapping.h"
#include "figures/wmx_plane.h"
#include "host/trnabs_attributes.h"
#include "reader/wmx_file.h"

wmxHoleGroup::wmxHoleGroup(wmxFile* file, std::istream& stream, wmxAttributescoPrf header)
    : file_(file), header_(std::move(header)) {
  // The body is packed without alignment.
  file->read_byte(stream);
  num_holes_ = file->read_word(stream);
  file->read_byte(stream);
  file->read_byte(stream);
  diameter_ = file->read_double(stream);
  file->read_double(stream);
  file->read_byte(stream);
  first_position_ = file->read_dword(stream);
  file->read_byte(stream);
  file->skip(stream, hole_tail_bytes);
  file->read_word(stream);
}

void wmxHoleGroup::make_holes(wmxObjectList& objects, const std::vector<giPoint3>& positions, int& ok) const {
  ok = 0;
  for (int i = 0; i < num_holes_; ++i) {
    std::uint64_t k = std::uint64_t{first_position_} + static_cast<std::uint64_t>(i);  // cannot overflow
    if (k >= positions.size()) return;
    giPoint3 position = positions[static_cast<std::size_t>(k)];
    if (wmx_flatten_to_plane(&position, 1))
      if (trnabsOutput* channel = file_->output())
        channel->message("DO_NOT_TRANSLATE", "Warning: expecting zero in z axis (wx%d_Hole_%d)\n",
                         static_cast<int>(header_->record_num()), i);
    objects.push_back(std::make_unique<wmxHole>(header_, this, i, position));
  }
  ok = 1;
}

plmCurvePtr3 wmxHoleGroup::hole(const giPoint3& position, int& ok) const {
  ok = 0;
  plmCurvePtr3 circle(plmPtrClaim, new plmCircle3(diameter_ * 0.5, wmx_world_workplane(position)));
  ok = 1;
  return circle;
}

wmxHole::wmxHole(wmxAttributescoPrf header, const wmxHoleGroup* group, int index, const giPoint3& position)
    : wmxCurveObject(std::move(header)), group_(group), index_(index), position_(position) {}

void wmxHole::attributes(trnabsAttributeSet& set) const {
  wmxCurveObject::attributes(set);
  utString text = wmx_record_name(header().record_num());
  text << "_Hole_" << index_;
  trnabsNametrnabsAttributePtr name;
  set.check_out(trnabsNAME, name);
  *name = trnabsName(text, 0);
}

plmCurvePtr3 wmxHole::curve(int& ok) { return group_->hole(position_, ok); }
