#include "host/trnabs_attributes.h"

#include <stdexcept>

const trnabsAttributeKey trnabsNAME(0, trnabsNAME_TYPE, "name");
const trnabsAttributeKey trnabsLAYER(1, trnabsLAYER_TYPE, "layer");
const trnabsAttributeKey trnabsVISIBLE(2, trnabsBOOL_TYPE, "visible");
const trnabsAttributeKey trnabsCOLOUR(3, trnabsCOLOUR_TYPE, "colour");
const trnabsAttributeKey trnabsCURVEFONT(4, trnabsCURVEFONT_TYPE, "curve_font");
const trnabsAttributeKey trnabsLINEWIDTH(5, trnabsDOUBLE_TYPE, "line_width");

void trnabsAttributeSet::check_out(const trnabsAttributeKey& key, trnabsAttributePtrBase& handle) {
  if (handle.type_ != key.type()) throw std::logic_error("attribute handle does not match its key");
  void* value = nullptr;
  switch (key.index()) {
    case 0:
      if (!has(key)) name_ = trnabsName();
      value = &name_;
      break;
    case 1:
      if (!has(key)) layer_ = trnabsLayer();
      value = &layer_;
      break;
    case 2:
      if (!has(key)) visible_ = 0;
      value = &visible_;
      break;
    case 3:
      if (!has(key)) colour_ = trnabsColour();
      value = &colour_;
      break;
    case 4:
      if (!has(key)) curve_font_ = trnabsCurveFont();
      value = &curve_font_;
      break;
    case 5:
      if (!has(key)) line_width_ = 0.0;
      value = &line_width_;
      break;
    default:
      throw std::logic_error("unknown attribute key");
  }
  present_ |= 1u << key.index();
  handle.value_ = value;
}
