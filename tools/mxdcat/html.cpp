#include "html.h"

namespace mxdcat {

int run_html(const std::string&, const std::string&) { return 1; }

}  // namespace mxdcat
