/*
 * Turns a record of holes into one circle figure per hole, in two steps. The group's constructor
 * reads the count, the diameter and the index of the first position; make_holes needs the position
 * table and so comes later. Each hole keeps a bare pointer to its group and asks it for the
 * circle, so the group must outlive its holes.
 */
#include "figures/wmx_hole.h"

#include <cstdint>

#include "figures/wmx_plane.h"
#include "reader/wmx_file.h"
#include "reader/wmx_format.h"
#include "reader/wmx_input_buffer.h"

wmxHoleGroup::wmxHoleGroup(wmxFile* file, wmxInputBuffer& in, wmxAttributescoPrf header)
    : file_(file), header_(std::move(header)) {
  in.read_part(record_body_bytes, [this](wmxInputBuffer& part) {
    part.read_byte();
    num_holes_ = part.read_word();
    part.read_byte();
    part.read_byte();
    diameter_ = part.read_double();
    part.read_double();
    part.read_byte();
    first_position_ = part.read_dword();
    part.read_byte();
    part.skip(wmx_hole_body::tail.bytes);
    part.read_word();
  });
}

void wmxHoleGroup::make_holes(wmxObjectList& objects, const std::vector<giPoint3>& positions, int& ok) const {
  ok = 0;
  for (int i = 0; i < num_holes_; ++i) {
    // In 32 bits, 4294967295 + 1 would wrap to 0 and pick the table's first position; here it
    // stays 4294967296 for the range check.
    std::uint64_t k = std::uint64_t{first_position_} + static_cast<std::uint64_t>(i);  // cannot overflow
    if (k >= positions.size()) return;
    giPoint3 position = positions[static_cast<std::size_t>(k)];
    // Flattens the local copy, so the shared table keeps its z values.
    if (wmx_flatten_to_plane(&position, 1))
      if (trnabsOutput* channel = file_->output())
        channel->message("DO_NOT_TRANSLATE", "Warning: expecting zero in z axis (wx%d_Hole_%d)\n",
                         static_cast<int>(header_->record_num()), i);
    objects.push_back(std::make_unique<wmxHole>(header_, this, i, position));
  }
  // A group of no holes gets here too, and counts as success.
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

// The group's attributes under the hole's own name.
void wmxHole::attributes(trnabsAttributeSet& set) const { header().part_attributes(set, "_Hole_", index_); }

plmCurvePtr3 wmxHole::curve(int& ok) { return group_->hole(position_, ok); }
