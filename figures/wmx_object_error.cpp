#include "figures/wmx_object_error.h"

#include "reader/wmx_file.h"
#include "reader/wmx_layout.h"

wmxObjectError::wmxObjectError(wmxFile* file, std::istream& stream, wmxAttributescoPrf header)
    : wmxCurveObject(std::move(header)), file_(file) {
  file_->read_char_buffer(stream, record_body_bytes, body_);
}

const char* wmxObjectError::type_name(int type) {
  switch (type) {
    case 2: return "LINE";
    case 3: return "CIRCLE";
    case 4: return "HOLE";
    case 8: return "STRING";
    case 10: return "POINTS";
    case 12: return "DIMLINE";
    case 13: return "DIMCIRCLE";
    case 18: return "DIMSTRING";
    case 19: return "DIMARROW";
    case 22: return "HATCHLINE";
    case 23: return "HATCHCIRCLE";
    case 33: return "FINISH";
    case 51: return "DIMINFOP";
    case 52: return "DIMINFOL";
    case 53: return "DIMINFOC";
    case 59: return "DIMINFO";
    case 62: return "HATCHINFO";
    default: return nullptr;
  }
}

plmCurvePtr3 wmxObjectError::curve(int& ok) {
  ok = 0;
  trnabsOutput* channel = file_->error();
  if (channel == nullptr) return plmCurvePtr3();
  if (const char* name = type_name(header().type()))
    channel->message("DO_NOT_TRANSLATE", "Unsupported figure type (%s)\n", name);
  else
    channel->message("DO_NOT_TRANSLATE", "Unrecognised figure type (%d)\n", header().type());
  return plmCurvePtr3();
}
