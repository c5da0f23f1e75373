#include "attributes/wmx_attribute_mapping.h"

#include "attributes/wmx_colour_table.h"
#include "attributes/wmx_line_style.h"

namespace {

constexpr int thick_style = 5;
constexpr double thick_line_width = 0.6;

}  // namespace

utString wmx_record_name(unsigned int record_num) {
  utString text("wx");
  text << static_cast<int>(record_num);
  return text;
}

void wmx_map_attributes(const wmxAttributeSource& source, trnabsAttributeSet& set) {
  {
    trnabsNametrnabsAttributePtr name;
    set.check_out(trnabsNAME, name);
    *name = trnabsName(wmx_record_name(source.record_num), 0);
  }
  if (source.layer >= 0) {
    utString layer_name = source.layer_name;
    if (layer_name.invalid()) {
      layer_name = utString("Layer_");
      layer_name << source.layer;
    }
    trnabsLayertrnabsAttributePtr layer;
    set.check_out(trnabsLAYER, layer);
    *layer = trnabsLayer(source.layer, layer_name);
    utBooltrnabsAttributePtr visible;
    set.check_out(trnabsVISIBLE, visible);
    *visible = source.layer_state != 0 ? 1 : 0;
  }
  {
    trnabsColourtrnabsAttributePtr colour;
    set.check_out(trnabsCOLOUR, colour);
    *colour = wmxColourTable().colour(source.colour);
  }
  {
    trnabsCurveFonttrnabsAttributePtr font;
    set.check_out(trnabsCURVEFONT, font);
    *font = wmxLineStyle().style(source.style);
  }
  if (source.style == thick_style) {
    doubletrnabsAttributePtr width;
    set.check_out(trnabsLINEWIDTH, width);
    *width = thick_line_width;
  }
}
