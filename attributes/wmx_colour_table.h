// WinMAX colour numbers to the framework's colours.
#pragma once

#include "host/trnabs_attributes.h"

class wmxColourTable {
 public:
  virtual ~wmxColourTable() = default;
  // 0..7 map to framework colours; anything else is the default colour.
  trnabsColour colour(int colour);
};
