// mxdcat check: SQLite's full integrity check of a catalogue, read-only.
#pragma once

#include <string>

namespace mxdcat {

// 0 when the catalogue is sound, 1 when it is damaged (each problem
// SQLite names on a line of standard output). Throws CatalogueError for a
// file that is no catalogue at all.
int run_check(const std::string& catalogue);

}  // namespace mxdcat
