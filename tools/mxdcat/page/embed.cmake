# Builds the C++ source that holds the catalogue page: catalogue.html with
# catalogue.js put in place of its marker, split at the data marker.
#   cmake -DPAGE_DIR=dir -DOUTPUT=file.cpp -P embed.cmake
file(READ ${PAGE_DIR}/catalogue.html html)
file(READ ${PAGE_DIR}/catalogue.js js)
string(TOLOWER "${js}" js_lower)
foreach(text "</script" "<!--")
  string(FIND "${js_lower}" "${text}" at)
  if(NOT at EQUAL -1)
    message(FATAL_ERROR "catalogue page: '${text}' in catalogue.js would end its element inside the page")
  endif()
endforeach()
string(REPLACE "//@catalogue.js@" "${js}" html "${html}")
string(FIND "${html}" "@catalogue@" at)
if(at EQUAL -1)
  message(FATAL_ERROR "catalogue page: catalogue.html has no @catalogue@")
endif()
string(SUBSTRING "${html}" 0 ${at} head)
math(EXPR tail_at "${at} + 11")
string(SUBSTRING "${html}" ${tail_at} -1 tail)
foreach(part head tail)
  string(HEX "${${part}}" hex)
  string(LENGTH "${hex}" hex_length)
  math(EXPR ${part}_bytes "${hex_length} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," ${part} "${hex}")
  string(REGEX REPLACE "(('\\\\x[0-9a-f][0-9a-f]',){16})" "\\1\n" ${part} "${${part}}")
endforeach()
file(WRITE ${OUTPUT}.new "// Generated from tools/mxdcat/page/ by embed.cmake; do not edit.
#include <cstddef>

namespace mxdcat {
extern const char catalogue_page_head[];
extern const std::size_t catalogue_page_head_bytes;
extern const char catalogue_page_tail[];
extern const std::size_t catalogue_page_tail_bytes;

const char catalogue_page_head[] = {
${head}};
const std::size_t catalogue_page_head_bytes = ${head_bytes};
const char catalogue_page_tail[] = {
${tail}};
const std::size_t catalogue_page_tail_bytes = ${tail_bytes};
}  // namespace mxdcat
")
file(COPY_FILE ${OUTPUT}.new ${OUTPUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUTPUT}.new)
