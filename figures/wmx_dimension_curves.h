// The geometry of dimensions: DIMLINE (12), DIMCIRCLE (13) and DIMARROW (19).
#pragma once


#include "figures/wmx_line.h"
#include "figures/wmx_curve_object.h"
#include "host/gi.h"

class wmxFile;
class wmxInputBuffer;

// Reading, flattening to z = 0 and the curve itself come from wmxLine, so a change there reaches
// dimension lines as well.
class wmxDimensionLine : public wmxLine {
 public:
  wmxDimensionLine(wmxFile* file, wmxInputBuffer& in, wmxAttributescoPrf header)
      : wmxLine(file, in, std::move(header)) {}
  ~wmxDimensionLine() override = default;
  plmCurvePtr3 curve(int& ok) override { return wmxLine::curve(ok); }
};

// Read and built by wmxArc, whose angle rules therefore hold here too: an arc from 5 to 1 radians
// ends at 1 + 2 pi, about 7.28.
class wmxDimensionArc : public wmxArc {
 public:
  wmxDimensionArc(wmxFile* file, wmxInputBuffer& in, wmxAttributescoPrf header)
      : wmxArc(file, in, std::move(header)) {}
  ~wmxDimensionArc() override = default;
  plmCurvePtr3 curve(int& ok) override { return wmxArc::curve(ok); }
};

// An arrowhead: the open polyline barb1 -> tip -> barb2.
class wmxDimensionArrow : public wmxCurveObject {
 public:
  wmxDimensionArrow(wmxFile* file, wmxInputBuffer& in, wmxAttributescoPrf header);
  ~wmxDimensionArrow() override = default;
  plmCurvePtr3 curve(int& ok) override;

 private:
  giPoint2 tip_;
  giPoint2 barb1_;
  giPoint2 barb2_;
};
