// The one place where a record header becomes host attributes, and the one
// place that names a record.
#pragma once

#include "host/trnabs_attributes.h"
#include "host/ut_string.h"

// What the mapping takes from a record header and its layer.
struct wmxAttributeSource {
  unsigned int record_num = 0;
  int layer = 0;  // negative (a stored byte of 128..255): no layer, no visibility
  int colour = 0;
  int style = 0;
  // The layer's name, held by the file; null or the invalid string when the
  // layer has none. Used only for a layer of 0 or more.
  const utString* layer_name = nullptr;
  int layer_state = 0;
  // Set for a part of the record (a hole): the name is the part's,
  // wmx_record_name(record_num, part, part_index), not the record's.
  const char* part = nullptr;
  int part_index = 0;
};

// Writes the name, layer, visibility, colour, curve font and line width.
void wmx_map_attributes(const wmxAttributeSource& source, trnabsAttributeSet& set);

// "wx" and the record number, shown as a signed 32-bit number.
utString wmx_record_name(unsigned int record_num);
// The name of a part of a record: the record's name, `part` and the part's
// index in decimal ("wx17_Hole_2").
utString wmx_record_name(unsigned int record_num, const char* part, int index);
