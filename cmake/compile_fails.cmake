# Compiles one source as a library's own sources are compiled (its include
# directories, compile options and definitions, the language standard) and
# succeeds only when the compile fails with EXPECT in its messages: a
# wrong-way include that must not compile. CONTROL, a source with an include
# the library may make, must compile the same way first, so that the
# refusal is the include's alone. Run by CTest:
#   cmake -DCXX=... -DSTANDARD=-std=c++20 -DSOURCE=... -DCONTROL=...
#         -DINCLUDES="dir|dir..." -DOPTIONS="opt|opt..." -DDEFINES="def|def..."
#         -DEXPECT=text -P compile_fails.cmake
set(flags ${STANDARD})
string(REPLACE "|" ";" include_dirs "${INCLUDES}")
foreach(dir ${include_dirs})
  list(APPEND flags "-I${dir}")
endforeach()
string(REPLACE "|" ";" definitions "${DEFINES}")
foreach(definition ${definitions})
  list(APPEND flags "-D${definition}")
endforeach()
string(REPLACE "|" ";" options "${OPTIONS}")
list(APPEND flags ${options})
execute_process(
  COMMAND ${CXX} ${flags} -fsyntax-only ${CONTROL}
  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${CONTROL}, an include the layer may make, does not compile:\n${output}")
endif()
execute_process(
  COMMAND ${CXX} ${flags} -fsyntax-only ${SOURCE}
  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(result EQUAL 0)
  message(FATAL_ERROR "${SOURCE} compiled, but its include must be refused")
endif()
string(FIND "${output}" "${EXPECT}" at)
if(at EQUAL -1)
  message(FATAL_ERROR "${SOURCE} failed, but not with \"${EXPECT}\":\n${output}")
endif()
message(STATUS "refused as it must be: ${EXPECT}")
