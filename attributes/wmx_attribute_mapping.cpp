// The one place where a record header becomes host attributes.
#include "attributes/wmx_colour_table.h"
#include "attributes/wmx_line_style.h"
#include "host/trnabs_attributes.h"
#include "reader/wmx_attributes.h"
#include "reader/wmx_file.h"

namespace {

constexpr int thick_style = 5;
constexpr double thick_line_width = 0.6;

}  // namespace

void wmxAttributes::attributes(trnabsAttributeSet& set) const {
  {
    utString text("wx");
    text << static_cast<int>(record_num_);  // shown as a signed 32-bit number
    trnabsNametrnabsAttributePtr name;
    set.check_out(trnabsNAME, name);
    *name = trnabsName(text, 0);
  }
  // A stored layer byte of 128..255 reads negative: no layer, no visibility.
  if (layer_ >= 0) {
    utString layer_name = file_->layer_name(layer_);
    if (layer_name.invalid()) {
      layer_name = utString("Layer_");
      layer_name << layer_;
    }
    trnabsLayertrnabsAttributePtr layer;
    set.check_out(trnabsLAYER, layer);
    *layer = trnabsLayer(layer_, layer_name);
    utBooltrnabsAttributePtr visible;
    set.check_out(trnabsVISIBLE, visible);
    *visible = file_->layer_state(layer_) != 0 ? 1 : 0;
  }
  {
    trnabsColourtrnabsAttributePtr colour;
    set.check_out(trnabsCOLOUR, colour);
    *colour = wmxColourTable().colour(colour_);
  }
  {
    trnabsCurveFonttrnabsAttributePtr font;
    set.check_out(trnabsCURVEFONT, font);
    *font = wmxLineStyle().style(style_);
  }
  if (style_ == thick_style) {
    doubletrnabsAttributePtr width;
    set.check_out(trnabsLINEWIDTH, width);
    *width = thick_line_width;
  }
}
