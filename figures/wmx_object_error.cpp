/*
 * Takes the body of an untranslated record off the input, so that reading can go on behind it, and
 * answers each curve request with failure.
 */
#include "figures/wmx_object_error.h"

#include "reader/wmx_file.h"
#include "reader/wmx_format.h"
#include "reader/wmx_input_buffer.h"

wmxObjectError::wmxObjectError(wmxFile*, wmxInputBuffer& in, wmxAttributescoPrf header)
    : wmxCurveObject(std::move(header)) {
  in.read_char_buffer(record_body_bytes, body_);
}

plmCurvePtr3 wmxObjectError::curve(int& ok) {
  // Cleared first, so the request fails even without an error channel.
  ok = 0;
  trnabsOutput* channel = header().file()->error();
  if (channel == nullptr) return plmCurvePtr3();
  if (const char* name = wmx_record_kind(header().type()).name)
    channel->message("DO_NOT_TRANSLATE", "Unsupported figure type (%s)\n", name);
  else
    channel->message("DO_NOT_TRANSLATE", "Unrecognised figure type (%d)\n", header().type());
  return plmCurvePtr3();
}
