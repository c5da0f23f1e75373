// HOLE records (type 4): a group of holes of one diameter whose positions lie
// in the hole-position table; one wmxHole per hole once the table is read.
#pragma once

#include <vector>

#include "figures/wmx_curve_object.h"
#include "host/gi.h"

class wmxFile;
class wmxInputBuffer;

class wmxHoleGroup {
 public:
  wmxHoleGroup(wmxFile* file, wmxInputBuffer& in, wmxAttributescoPrf header);
  virtual ~wmxHoleGroup() = default;

  int num_holes() const { return num_holes_; }
  unsigned int first_position() const { return first_position_; }
  wmxAttributescoPrf attributes() const { return header_; }

  // Appends one hole per position first_position + i; `ok` is 0 as soon as
  // one lies outside `positions` (the holes appended before it stay).
  void make_holes(wmxObjectList& objects, const std::vector<giPoint3>& positions, int& ok) const;
  plmCurvePtr3 hole(const giPoint3& position, int& ok) const;

 private:
  wmxFile* file_;
  wmxAttributescoPrf header_;
  int num_holes_ = 0;
  double diameter_ = 0.0;
  unsigned int first_position_ = 0;
};

class wmxHole : public wmxCurveObject {
 public:
  wmxHole(wmxAttributescoPrf header, const wmxHoleGroup* group, int index, const giPoint3& position);
  // The group's attributes, named wx<record>_Hole_<index>.
  void attributes(trnabsAttributeSet& set) const override;
  ~wmxHole() override = default;
  plmCurvePtr3 curve(int& ok) override;

  int index() const { return index_; }
  const giPoint3& position() const { return position_; }

 private:
  const wmxHoleGroup* group_;
  int index_;
  giPoint3 position_;
};
