// The values of mxdimport's drawing options (layers, page, picture, DXF
// version), read and checked; the option table of the command line calls
// these. Each throws UsageError for a value it cannot take.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "convert/drawing/drawing_options.h"

namespace mxd {

std::vector<LayerToken> layer_list_of(const std::string& list);  // "1,3,HOLES"
// Lists tried in order; "fit" is a value on its own, which gives none.
std::vector<Paper> papers_of(const std::string& list);           // "A4,A3,210x297"
std::vector<double> scales_of(const std::string& list);          // "1:1,1:2,2:1"
std::string title_of(const std::string& value);                  // in UTF-8
double margin_of(const std::string& value);
int picture_size_of(const std::string& value);
DxfVersion dxf_version_of(const std::string& value);

// The options together: what one allows and another rules out.
void check_drawing_options(const DrawingOptions& options);

}  // namespace mxd
