/*
 * Defines the attribute keys and the longer parts of the set and the curve font. A key's index is
 * also its bit in present_ and its case in value_of, clear and remove, so these must change
 * together. Absent values are kept at their defaults, which lets check_out create one by setting
 * its bit alone.
 */
#include "host/trnabs_attributes.h"

#include <algorithm>
#include <stdexcept>

const trnabsAttributeKey trnabsNAME(0, trnabsNAME_TYPE, "name");
const trnabsAttributeKey trnabsLAYER(1, trnabsLAYER_TYPE, "layer");
const trnabsAttributeKey trnabsVISIBLE(2, trnabsBOOL_TYPE, "visible");
const trnabsAttributeKey trnabsCOLOUR(3, trnabsCOLOUR_TYPE, "colour");
const trnabsAttributeKey trnabsCURVEFONT(4, trnabsCURVEFONT_TYPE, "curve_font");
const trnabsAttributeKey trnabsLINEWIDTH(5, trnabsDOUBLE_TYPE, "line_width");

// check_out comes here for a type mismatch or an index value_of does not know; once the types
// agree, only the index can be wrong.
void trnabsAttributeSet::refuse(const trnabsAttributeKey& key, const trnabsAttributePtrBase& handle) {
  if (handle.type_ != key.type()) throw std::logic_error("attribute handle does not match its key");
  throw std::logic_error("unknown attribute key");
}

void trnabsCurveFont::set_num_segments(int num_segments) {
  const int n = num_segments > 0 ? num_segments : 0;
  delete[] more_;
  // Six segments stay in inline_, seven go to the heap. The trailing () zeroes the new array, so
  // no earlier length survives a resize.
  more_ = n > inline_segments ? new double[static_cast<unsigned>(n)]() : nullptr;
  for (double& s : inline_) s = 0.0;
  num_segments_ = n;
}

double trnabsCurveFont::segment_length(int index) const {
  if (index < 0 || index >= num_segments_) throw std::out_of_range("curve font segment out of range");
  return segments()[index];
}

void trnabsCurveFont::copy_segments(const trnabsCurveFont& other) {
  // Sizing comes first: it decides which array segments() returns, and it would zero lengths
  // already copied.
  set_num_segments(other.num_segments_);
  std::copy(other.segments(), other.segments() + other.num_segments_, segments());
}

// Each value written goes back to its default in place, without the key
// table: a host clears one set per item.
void trnabsAttributeSet::clear() {
  if (present_ == 0) return;
  if (present_ & 1u << 0) name_ = trnabsName();
  if (present_ & 1u << 1) layer_ = trnabsLayer();
  visible_ = 0;
  colour_ = trnabsColour();
  if (present_ & 1u << 4) curve_font_.reset();
  line_width_ = 0.0;
  present_ = 0;
}

void trnabsAttributeSet::remove(const trnabsAttributeKey& key) {
  switch (key.index()) {
    case 0: name_ = trnabsName(); break;
    case 1: layer_ = trnabsLayer(); break;
    case 2: visible_ = 0; break;
    case 3: colour_ = trnabsColour(); break;
    case 4: curve_font_.reset(); break;
    case 5: line_width_ = 0.0; break;
    default: return;
  }
  // Only indices 0 to 5 get this far, so the shift stays in range; removing key 3 clears the bit
  // worth 8.
  present_ &= ~(1u << key.index());
}
