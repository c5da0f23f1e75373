// A figure the importer does not translate: its body is consumed and kept
// raw, and its type is reported when the host first asks for its curve.
#pragma once


#include "figures/wmx_curve_object.h"
#include "reader/wmx_format.h"

class wmxFile;
class wmxInputBuffer;

class wmxObjectError : public wmxCurveObject {
 public:
  wmxObjectError(wmxFile* file, wmxInputBuffer& in, wmxAttributescoPrf header);
  ~wmxObjectError() override = default;
  plmCurvePtr3 curve(int& ok) override;

 private:
  unsigned char body_[record_body_bytes];  // as read; nothing reads it again
};
