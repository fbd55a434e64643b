# Tests that the layering holds, and that each way round it is refused:
#   layering.refuses.*  a wrong-way include compiled with a layer's include
#                       roots fails with "No such file or directory", one for
#                       each layer, and one that walks out of a root with "..";
#   layering.sources    scripts/check_layers.py finds no include holding ".."
#                       and no layer declaring another layer's functions by
#                       hand in the project;
#   layering.finds.*    the same check fails on a small tree holding each of
#                       those faults.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(layering_dir ${CMAKE_BINARY_DIR}/layering)

# (name, library whose roots it compiles with, the include that must fail,
# an include the library may make)
set(layering_refusals
  "platform_includes_session|platform|session/caller_info.h|platform/screen.h"
  "session_includes_terminal|session|terminal/port.h|platform/pstr.h"
  "localscreen_includes_terminal|localscreen|terminal/output.h|platform/screen.h"
  "terminal_includes_runtime|terminal|runtime/supervise.h|localscreen/direct_video.h"
  "terminal_walks_out_of_its_root|terminal|terminal/../runtime/supervise.h|terminal/port.h"
  "runtime_includes_door|runtime|door/trapexit.h|terminal/port.h"
  "netmail_includes_session|netmail|session/caller_info.h|platform/pstr.h"
  "shared_includes_terminal|setuprecord|terminal/port.h|shared/version.h"
  "door_includes_setup|doorcore|setup/dialogue.h|runtime/supervise.h"
  "setup_includes_terminal|setupcore|terminal/port.h|localscreen/direct_video.h"
  "vorn_forms_includes_door|formreader|door/questionnaire.h|shared/form_layout.h"
  "drop_tools_include_setup|droptools|setup/frame.h|door/door_main.h")
foreach(refusal ${layering_refusals})
  string(REPLACE "|" ";" refusal ${refusal})
  list(GET refusal 0 name)
  list(GET refusal 1 library)
  list(GET refusal 2 header)
  list(GET refusal 3 allowed)
  set(source ${layering_dir}/${name}.cpp)
  set(control ${layering_dir}/${name}_control.cpp)
  file(CONFIGURE OUTPUT ${source} CONTENT "#include \"${header}\"\n")
  file(CONFIGURE OUTPUT ${control} CONTENT "#include \"${allowed}\"\n")
  add_test(NAME layering.refuses.${name}
    COMMAND ${CMAKE_COMMAND} -DCXX=${CMAKE_CXX_COMPILER} -DSOURCE=${source} -DCONTROL=${control}
      "-DINCLUDES=$<JOIN:$<TARGET_PROPERTY:${library},INCLUDE_DIRECTORIES>,|>"
      "-DEXPECT=${header}: No such file or directory"
      -P ${CMAKE_SOURCE_DIR}/cmake/compile_fails.cmake)
endforeach()

add_test(NAME layering.sources COMMAND Python3::Interpreter ${CMAKE_SOURCE_DIR}/scripts/check_layers.py ${CMAKE_SOURCE_DIR})

# Small trees with one fault each, for the check to find.
set(fixture ${layering_dir}/dot_dot)
file(CONFIGURE OUTPUT ${fixture}/terminal/port.cpp CONTENT "#include \"../runtime/supervise.h\"\n")
file(CONFIGURE OUTPUT ${fixture}/session/caller_info.h CONTENT "#pragma once\n#include \"../terminal/port.h\"\n")
add_test(NAME layering.finds.dot_dot_includes COMMAND Python3::Interpreter ${CMAKE_SOURCE_DIR}/scripts/check_layers.py ${fixture})
set_tests_properties(layering.finds.dot_dot_includes PROPERTIES
  PASS_REGULAR_EXPRESSION "session/caller_info.h:2: include holds.*terminal/port.cpp:1: include holds.*2 layering fault")

set(fixture ${layering_dir}/by_hand)
file(CONFIGURE OUTPUT ${fixture}/runtime/supervise.h CONTENT "#pragma once\nvoid SuperviseSession();\nextern bool InactivityArmed;\n")
file(CONFIGURE OUTPUT ${fixture}/terminal/port.cpp CONTENT
  "#include \"terminal/port.h\"\n\nvoid SuperviseSession();\nextern bool InactivityArmed;\nvoid PortOwn();\nvoid PortOwn() { SuperviseSession(); }\n")
add_test(NAME layering.finds.hand_declarations COMMAND Python3::Interpreter ${CMAKE_SOURCE_DIR}/scripts/check_layers.py ${fixture})
set_tests_properties(layering.finds.hand_declarations PROPERTIES
  PASS_REGULAR_EXPRESSION "terminal/port.cpp:3: declares SuperviseSession of runtime/ by hand.*terminal/port.cpp:4: declares InactivityArmed of runtime/ by hand.*2 layering fault")
