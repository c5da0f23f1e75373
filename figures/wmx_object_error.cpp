/*
 * Stands for a record that has no supported figure. The body is still read, which moves the stream
 * past it, and a request for its curve reports the type and fails.
 */
#include "figures/wmx_object_error.h"

#include "reader/wmx_file.h"
#include "reader/wmx_format.h"

wmxObjectError::wmxObjectError(wmxFile* file, std::istream& stream, wmxAttributescoPrf header)
    : wmxCurveObject(std::move(header)) {
  file->read_char_buffer(stream, record_body_bytes, body_);
}

plmCurvePtr3 wmxObjectError::curve(int& ok) {
  ok = 0;
  trnabsOutput* channel = header().file()->error();
  if (channel == nullptr) return plmCurvePtr3();
  // A kind with a name is known but unsupported and is reported by name; without one only the type
  // number can be given.
  if (const char* name = wmx_record_kind(header().type()).name)
    channel->message("DO_NOT_TRANSLATE", "Unsupported figure type (%s)\n", name);
  else
    channel->message("DO_NOT_TRANSLATE", "Unrecognised figure type (%d)\n", header().type());
  return plmCurvePtr3();
}
