// The fixed parts of a WinMAX file: header, layers and group records.
#pragma once

#include <memory>
#include <vector>

#include "host/ut_string.h"
#include "reader/wmx_format.h"

class wmxInputBuffer;

class wmxFileHeader {
 public:
  void read(wmxInputBuffer& in);

  unsigned int num_figures() const { return num_figures_; }
  unsigned int num_holes() const { return num_holes_; }
  int num_strings() const { return num_strings_; }
  int num_fonts() const { return num_fonts_; }
  int num_groups() const { return num_groups_; }
  int invalid() const { return invalid_; }

 private:
  unsigned int num_figures_ = 0;
  unsigned int num_holes_ = 0;
  int num_strings_ = 0;  // the three word counts are signed
  int num_fonts_ = 0;
  int num_groups_ = 0;
  int invalid_ = 1;
};

class wmxLayer {
 public:
  void read(wmxInputBuffer& in);

  const utString& name() const { return name_; }
  int state() const { return state_; }
  int invalid() const { return invalid_; }

 private:
  utString name_;  // invalid when the name field starts with NUL
  int state_ = 0;
  int invalid_ = 1;
};

// Read only so that the file is consumed and checked to its end.
class wmxGroupElement {
 public:
  explicit wmxGroupElement(wmxInputBuffer& in);
};

class wmxGroup {
 public:
  explicit wmxGroup(wmxInputBuffer& in);

 private:
  std::vector<std::unique_ptr<wmxGroupElement>> fixed_elements_;
  std::vector<std::unique_ptr<wmxGroupElement>> extra_elements_;
};
