# Tests that the layering holds, and that each way round it is refused; each
# first shows that the allowed form passes the same way:
#   layering.refuses.*  a wrong-way include compiled as the library's own
#                       sources are (every include directory, option and
#                       definition it gets) fails with "No such file or
#                       directory": one for each layer, one that walks out of
#                       a root with "..", one in a header compiled alone;
#                       and scripts/check_layers.py and the layer-folder
#                       check refusing, on small trees, each form the
#                       compiler cannot see: "..", absolute, macro and bare
#                       includes, declarations made by hand (at file scope,
#                       in a block, under extern "C++"), an extra include
#                       root or an -I option, a symbolic link in a layer
#                       folder and a file no library lists;
#   layering.sources    the same check on the project itself;
#   layering.finds.*    the check finding "..", in a source and a header,
#                       and file-scope declarations by hand, several at once.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(layering_dir ${CMAKE_BINARY_DIR}/layering)

# (name, library whose sources it is compiled as, the include that must
# fail, an include the library may make)
set(layering_refusals
  "platform_includes_session|platform_dos|session/caller_info.h|platform/dos/pstr.h"
  "platform_process_includes_dos|platform_process|platform/dos/pstr.h|platform/process/clock.h"
  "platform_dos_includes_console|platform_dos|platform/console/screen.h|platform/process/clock.h"
  "platform_console_includes_line|platform_console|platform/line/fossil.h|platform/dos/cp437.h"
  "platform_line_includes_console|platform_line|platform/console/screen.h|platform/dos/cp437.h"
  "platform_watch_includes_line|platform_watch|platform/line/fossil.h|platform/console/screen.h"
  "platform_watch_includes_events|platform_watch|platform/events/event_wait.h|platform/console/screen.h"
  "session_includes_terminal|session|terminal/port.h|platform/dos/pstr.h"
  "localscreen_includes_terminal|localscreen|terminal/output.h|platform/console/screen.h"
  "terminal_includes_runtime|terminal|runtime/supervise.h|localscreen/direct_video.h"
  "terminal_walks_out_of_its_root|terminal|terminal/../runtime/supervise.h|terminal/port.h"
  "runtime_includes_door|runtime|door/trapexit.h|terminal/port.h"
  "netmail_includes_session|netmail|session/caller_info.h|platform/dos/pstr.h"
  "shared_includes_terminal|setuprecord|terminal/port.h|shared/version.h"
  "door_includes_setup|doorcore|setup/dialogue.h|runtime/supervise.h"
  "setup_includes_terminal|setupcore|terminal/port.h|localscreen/direct_video.h"
  "vorn_forms_includes_door|formreader|door/questionnaire.h|shared/form_layout.h"
  "drop_tools_include_setup|dropconv|setup/frame.h|door/door_main.h"
  "dropconv_includes_doorlaunch|dropconv|tools/doorlaunch/setup_check.h|tools/dropconv/drop_convert.h"
  "formreader_includes_dropconv|formreader|tools/dropconv/drop_convert.h|tools/formreader/form_reader.h"
  "terminal_header_includes_door|terminal|door/trapexit.h|terminal/port.h")
foreach(refusal ${layering_refusals})
  string(REPLACE "|" ";" refusal ${refusal})
  list(GET refusal 0 name)
  list(GET refusal 1 library)
  list(GET refusal 2 header)
  list(GET refusal 3 allowed)
  set(suffix .cpp)
  set(language)
  if(name MATCHES "_header_")
    # A header no source includes, compiled alone as the header check does.
    set(suffix .h)
    set(language "|-x|c++")
  endif()
  set(source ${layering_dir}/${name}${suffix})
  set(control ${layering_dir}/${name}_control${suffix})
  file(CONFIGURE OUTPUT ${source} CONTENT "#include \"${header}\"\n")
  file(CONFIGURE OUTPUT ${control} CONTENT "#include \"${allowed}\"\n")
  add_test(NAME layering.refuses.${name}
    COMMAND ${CMAKE_COMMAND} -DCXX=${CMAKE_CXX_COMPILER} -DSTANDARD=${CMAKE_CXX20_STANDARD_COMPILE_OPTION}
      "-DINCLUDES=$<JOIN:$<TARGET_PROPERTY:${library},INCLUDE_DIRECTORIES>,|>"
      "-DOPTIONS=$<JOIN:$<TARGET_PROPERTY:${library},COMPILE_OPTIONS>,|>${language}"
      "-DDEFINES=$<JOIN:$<TARGET_PROPERTY:${library},COMPILE_DEFINITIONS>,|>"
      -DSOURCE=${source} -DCONTROL=${control}
      "-DEXPECT=${header}: No such file or directory"
      -P ${CMAKE_SOURCE_DIR}/cmake/compile_fails.cmake)
endforeach()

add_test(NAME layering.sources COMMAND Python3::Interpreter ${CMAKE_SOURCE_DIR}/scripts/check_layers.py ${CMAKE_SOURCE_DIR})

# Small trees, each twice: with the allowed form (control) and with the
# wrong-way one (fault), for scripts/check_layers.py. The runtime layer
# declares what the terminal layer must not declare by hand.
set(check_layers ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/scripts/check_layers.py)
set(runtime_header "#pragma once\nvoid SuperviseSession();\nextern bool InactivityArmed;\n")
# (name, the allowed line of terminal/port.cpp, the wrong-way line, what the
# check says), "%" standing for ";", which would split the list)
set(layering_tree_refusals
  "dot_dot_beside_the_source|#include \"runtime/supervise.h\"|#include \"../runtime/supervise.h\"|terminal/port.cpp:2: include holds \"..\""
  "absolute_include|#include \"runtime/supervise.h\"|#include \"${CMAKE_SOURCE_DIR}/runtime/supervise.h\"|terminal/port.cpp:2: absolute include"
  "include_through_a_macro|#define VORN_HEADER 1|#define VORN_HEADER \"runtime/supervise.h\"\n#include VORN_HEADER|terminal/port.cpp:3: include made by a macro"
  "bare_include_beside_the_source|#include \"terminal/port.h\"|#include \"port.h\"|terminal/port.cpp:2: include names no layer folder"
  "file_scope_declaration|void PortOwn()%|void SuperviseSession()%|terminal/port.cpp:2: declares SuperviseSession of runtime/ by hand"
  "extern_variable_declaration|extern bool PortArmed%|extern bool InactivityArmed%|terminal/port.cpp:2: declares InactivityArmed of runtime/ by hand"
  "block_scope_declaration|void PortOwn() {\n  void PortHelper()%\n  PortHelper()%\n}|void PortOwn() {\n  void SuperviseSession()%\n  SuperviseSession()%\n}|terminal/port.cpp:3: declares SuperviseSession of runtime/ by hand"
  "extern_cpp_declaration|extern \"C++\" void PortOwn()%|extern \"C++\" void SuperviseSession()%|terminal/port.cpp:2: declares SuperviseSession of runtime/ by hand")
foreach(refusal ${layering_tree_refusals})
  string(REPLACE "|" ";" refusal "${refusal}")
  list(GET refusal 0 name)
  list(GET refusal 1 allowed)
  list(GET refusal 2 wrong)
  list(GET refusal 3 says)
  string(REPLACE "%" ";" allowed "${allowed}")
  string(REPLACE "%" ";" wrong "${wrong}")
  foreach(form control fault)
    set(tree ${layering_dir}/trees/${name}/${form})
    set(line "${allowed}")
    if(form STREQUAL fault)
      set(line "${wrong}")
    endif()
    file(CONFIGURE OUTPUT ${tree}/runtime/supervise.h CONTENT "${runtime_header}")
    file(CONFIGURE OUTPUT ${tree}/terminal/port.h CONTENT "#pragma once\n")
    file(CONFIGURE OUTPUT ${tree}/terminal/port.cpp CONTENT "#include \"terminal/port.h\"\n${line}\n")
  endforeach()
  string(REPLACE ";" "|" command "${check_layers}")
  add_test(NAME layering.refuses.${name}
    COMMAND ${CMAKE_COMMAND} "-DCONTROL=${command}|${layering_dir}/trees/${name}/control"
      "-DFAULT=${command}|${layering_dir}/trees/${name}/fault" "-DEXPECT=${says}"
      -P ${CMAKE_SOURCE_DIR}/cmake/check_refuses.cmake)
endforeach()

# The terminal library's real include directories and options, and the same
# with an include directory or an -I option added by hand.
vorn_layer_roots_content(terminal_roots terminal)
set(roots_dir ${layering_dir}/roots_cases)
file(GENERATE OUTPUT ${roots_dir}/control.txt CONTENT "${terminal_roots}")
file(GENERATE OUTPUT ${roots_dir}/extra_include_root.txt CONTENT "${terminal_roots}include ${CMAKE_SOURCE_DIR}\n")
file(GENERATE OUTPUT ${roots_dir}/another_librarys_root.txt
  CONTENT "${terminal_roots}include ${CMAKE_BINARY_DIR}/layers/doorcore\n")
file(GENERATE OUTPUT ${roots_dir}/include_option.txt CONTENT "${terminal_roots}option -I${CMAKE_SOURCE_DIR}/door\n")
set(empty_tree ${layering_dir}/trees/empty)
file(MAKE_DIRECTORY ${empty_tree})
foreach(case "extra_include_root|include directory ${CMAKE_SOURCE_DIR} lies in the sources"
              "another_librarys_root|include directory ${CMAKE_BINARY_DIR}/layers/doorcore is the root of a library it does not link"
              "include_option|compile option -I${CMAKE_SOURCE_DIR}/door adds an include directory by hand")
  string(REPLACE "|" ";" case "${case}")
  list(GET case 0 name)
  list(GET case 1 says)
  string(REPLACE ";" "|" command "${check_layers}")
  add_test(NAME layering.refuses.${name}
    COMMAND ${CMAKE_COMMAND} "-DCONTROL=${command}|${empty_tree}|--roots|${roots_dir}/control.txt"
      "-DFAULT=${command}|${empty_tree}|--roots|${roots_dir}/${name}.txt" "-DEXPECT=terminal: ${says}"
      -P ${CMAKE_SOURCE_DIR}/cmake/check_refuses.cmake)
endforeach()

# A layer folder with a symbolic link into another one, and one with a file
# no library lists, for the configuration's folder check.
set(folders ${layering_dir}/folders)
foreach(form control link unlisted)
  file(CONFIGURE OUTPUT ${folders}/${form}/door/trapexit.h CONTENT "#pragma once\n")
  file(CONFIGURE OUTPUT ${folders}/${form}/terminal/port.h CONTENT "#pragma once\n")
  file(CONFIGURE OUTPUT ${folders}/${form}/terminal/port.cpp CONTENT "#include \"terminal/port.h\"\n")
endforeach()
file(REMOVE ${folders}/link/terminal/trapexit.h)
file(CREATE_LINK ../door/trapexit.h ${folders}/link/terminal/trapexit.h SYMBOLIC)
file(CONFIGURE OUTPUT ${folders}/unlisted/terminal/stray.cpp CONTENT "\n")
foreach(case "link|terminal/trapexit.h is a symbolic link" "unlisted|terminal/stray.cpp is in no library's list")
  string(REPLACE "|" ";" case "${case}")
  list(GET case 0 name)
  list(GET case 1 says)
  set(check ${CMAKE_COMMAND}|-DFOLDER=terminal|-DLISTED=terminal/port.cpp,terminal/port.h)
  add_test(NAME layering.refuses.folder_${name}
    COMMAND ${CMAKE_COMMAND}
      "-DCONTROL=${check}|-DBASE=${folders}/control|-P|${CMAKE_SOURCE_DIR}/cmake/check_layer_folder.cmake"
      "-DFAULT=${check}|-DBASE=${folders}/${name}|-P|${CMAKE_SOURCE_DIR}/cmake/check_layer_folder.cmake"
      "-DEXPECT=${says}" -P ${CMAKE_SOURCE_DIR}/cmake/check_refuses.cmake)
endforeach()

# The first trees the check was shown: "..", in a source and in a header, and
# declarations by hand at file scope.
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
