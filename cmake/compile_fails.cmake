# Compiles one source with a layer's include roots and succeeds only when the
# compile fails with EXPECT in its messages: a wrong-way include that must
# not compile. CONTROL, a source with an include the layer may make, must
# compile with the same roots, so that the refusal is the include's alone.
# Run by CTest:
#   cmake -DCXX=... -DSOURCE=... -DCONTROL=... -DINCLUDES="dir|dir..." -DEXPECT=text -P compile_fails.cmake
string(REPLACE "|" ";" include_dirs "${INCLUDES}")
set(flags)
foreach(dir ${include_dirs})
  list(APPEND flags "-I${dir}")
endforeach()
execute_process(
  COMMAND ${CXX} -std=c++20 -fsyntax-only ${flags} ${CONTROL}
  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${CONTROL}, an include the layer may make, does not compile:\n${output}")
endif()
execute_process(
  COMMAND ${CXX} -std=c++20 -fsyntax-only ${flags} ${SOURCE}
  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(result EQUAL 0)
  message(FATAL_ERROR "${SOURCE} compiled, but its include must be refused")
endif()
string(FIND "${output}" "${EXPECT}" at)
if(at EQUAL -1)
  message(FATAL_ERROR "${SOURCE} failed, but not with \"${EXPECT}\":\n${output}")
endif()
message(STATUS "refused as it must be: ${EXPECT}")
