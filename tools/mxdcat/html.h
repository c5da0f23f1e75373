// mxdcat html: the catalogue as a page for a screen on the shop floor.
#pragma once

#include <string>

namespace mxdcat {

// Writes OUTDIR/index.html and the drawings' thumbnails and viewer pages
// beside it; 0 when all were written. Throws CatalogueError.
int run_html(const std::string& catalogue, const std::string& output_dir);

}  // namespace mxdcat
