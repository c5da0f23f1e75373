# Builds the C++ source that holds the viewer page: viewer.html with
# viewer.css and viewer.js put in place of their markers, split at the data
# markers into the part before the drawing's data, the part between it and
# the open ends' data, and the part after that.
#   cmake -DVIEWER_DIR=dir -DOUTPUT=file.cpp -P embed.cmake
foreach(part html css js)
  file(READ ${VIEWER_DIR}/viewer.${part} ${part})
endforeach()

# The style and the script go into the page as they are, so nothing in them
# may end their element early or open an HTML comment.
string(TOLOWER "${css}" css_lower)
string(TOLOWER "${js}" js_lower)
foreach(check "css_lower;</style" "css_lower;<!--" "js_lower;</script" "js_lower;<!--")
  list(GET check 0 var)
  list(GET check 1 text)
  string(FIND "${${var}}" "${text}" at)
  if(NOT at EQUAL -1)
    message(FATAL_ERROR "viewer: '${text}' in ${var} would end its element inside the page")
  endif()
endforeach()

foreach(marker "/*@viewer.css@*/" "//@viewer.js@" "@drawing@" "@open-ends@")
  string(FIND "${html}" "${marker}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "viewer: viewer.html has no ${marker}")
  endif()
endforeach()
string(REPLACE "/*@viewer.css@*/" "${css}" html "${html}")
string(REPLACE "//@viewer.js@" "${js}" html "${html}")
string(FIND "${html}" "@drawing@" at)
string(SUBSTRING "${html}" 0 ${at} head)
math(EXPR middle_at "${at} + 9")
string(FIND "${html}" "@open-ends@" ends_at)
math(EXPR middle_length "${ends_at} - ${middle_at}")
string(SUBSTRING "${html}" ${middle_at} ${middle_length} middle)
math(EXPR tail_at "${ends_at} + 11")
string(SUBSTRING "${html}" ${tail_at} -1 tail)

# As byte arrays: no literal length limits and no escaping to get wrong.
function(as_bytes text out_var)
  string(HEX "${text}" hex)
  string(LENGTH "${hex}" hex_length)
  math(EXPR num_bytes "${hex_length} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${hex}")
  string(REGEX REPLACE "(('\\\\x[0-9a-f][0-9a-f]',){16})" "\\1\n" bytes "${bytes}")
  set(${out_var} "${bytes}" PARENT_SCOPE)
  set(${out_var}_bytes ${num_bytes} PARENT_SCOPE)
endfunction()
as_bytes("${head}" head)
as_bytes("${middle}" middle)
as_bytes("${tail}" tail)

file(WRITE ${OUTPUT}.new "// Generated from convert/formats/html/viewer/ by embed.cmake; do not edit.
#include <cstddef>

namespace mxd {
extern const char viewer_page_head[];
extern const std::size_t viewer_page_head_bytes;
extern const char viewer_page_middle[];
extern const std::size_t viewer_page_middle_bytes;
extern const char viewer_page_tail[];
extern const std::size_t viewer_page_tail_bytes;

const char viewer_page_head[] = {
${head}};
const std::size_t viewer_page_head_bytes = ${head_bytes};
const char viewer_page_middle[] = {
${middle}};
const std::size_t viewer_page_middle_bytes = ${middle_bytes};
const char viewer_page_tail[] = {
${tail}};
const std::size_t viewer_page_tail_bytes = ${tail_bytes};
}  // namespace mxd
")
file(COPY_FILE ${OUTPUT}.new ${OUTPUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUTPUT}.new)
