# Regenerates the bundled example and compares it byte for byte with the
# committed one. Arguments: MXDGEN, OUT, EXPECTED.
execute_process(COMMAND ${MXDGEN} sample ${OUT} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "mxdgen sample failed (${status})")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${OUT} ${EXPECTED} RESULT_VARIABLE differs)
if(NOT differs EQUAL 0)
  message(FATAL_ERROR "${OUT} differs from ${EXPECTED}; if the change is meant, run: mxdgen sample examples/plate.mxd")
endif()
