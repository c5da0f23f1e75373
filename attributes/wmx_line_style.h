// WinMAX line styles to the framework's curve fonts.
#pragma once

#include "host/trnabs_attributes.h"

class wmxLineStyle {
 public:
  // 0..5 map to named fonts (the chain styles with their segments); anything
  // else is the default font.
  trnabsCurveFont style(int style);
  // The same font, made once and kept for the life of the process: what the
  // mapping copies into every item's attributes.
  static const trnabsCurveFont& font_of(int style);
};
