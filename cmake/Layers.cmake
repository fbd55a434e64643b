# The layers' libraries. Each lists its files, sources and headers, one a
# line; it sees its own headers through an include root of its own and the
# headers of the libraries it links through theirs, so a wrong-way include
# fails to compile. A folder in a root is a directory of links to the
# library's listed headers, not a link to the source folder, so
# "folder/../other/name.h" leads nowhere either.

# The include root of a library: its listed headers of each folder.
function(vorn_layer_root target)
  set(root ${CMAKE_BINARY_DIR}/layers/${target})
  get_target_property(sources ${target} SOURCES)
  foreach(folder ${ARGN})
    file(REMOVE_RECURSE ${root}/${folder})
    file(MAKE_DIRECTORY ${root}/${folder})
    foreach(source ${sources})
      if(source MATCHES "^${folder}/[^/]+\\.h$")
        get_filename_component(header_name ${source} NAME)
        file(CREATE_LINK ${CMAKE_SOURCE_DIR}/${source} ${root}/${folder}/${header_name} SYMBOLIC)
      endif()
    endforeach()
  endforeach()
  target_include_directories(${target} PUBLIC ${root})
  set_property(GLOBAL APPEND PROPERTY VORN_LAYER_LIBRARIES ${target})
endfunction()

# What is wrong with a layer folder under `base`, given the files every
# library lists (paths relative to `base`): a source or header no list names
# (it would build into nothing), or a symbolic link (a way into another
# folder). Sub-folders are not layers and are left alone.
function(vorn_layer_folder_problems out base folder)
  set(problems)
  file(GLOB entries LIST_DIRECTORIES true RELATIVE ${base} ${base}/${folder}/*)
  foreach(entry ${entries})
    if(IS_SYMLINK ${base}/${entry})
      list(APPEND problems "${entry} is a symbolic link: a layer folder holds its own files, never a way into another")
    elseif(entry MATCHES "\\.(cpp|h)$" AND NOT entry IN_LIST ARGN)
      list(APPEND problems "${entry} is in no library's list of files: add it to its library in CMakeLists.txt")
    endif()
  endforeach()
  set(${out} ${problems} PARENT_SCOPE)
endfunction()

# The files of every target defined so far, relative to the sources.
function(vorn_listed_files out)
  get_property(targets DIRECTORY ${CMAKE_SOURCE_DIR} PROPERTY BUILDSYSTEM_TARGETS)
  set(listed)
  foreach(target ${targets})
    get_target_property(sources ${target} SOURCES)
    foreach(source ${sources})
      if(IS_ABSOLUTE ${source})
        file(RELATIVE_PATH source ${CMAKE_SOURCE_DIR} ${source})
      endif()
      list(APPEND listed ${source})
    endforeach()
  endforeach()
  set(${out} ${listed} PARENT_SCOPE)
endfunction()

# Stops the configuration at a fault in a layer folder. The folders are
# looked at again at every build, so a file added without being listed
# stops the next build too.
function(vorn_check_layer_folders)
  vorn_listed_files(listed)
  set(all_problems)
  foreach(folder ${ARGN})
    file(GLOB watched CONFIGURE_DEPENDS LIST_DIRECTORIES true ${CMAKE_SOURCE_DIR}/${folder}/*)
    vorn_layer_folder_problems(problems ${CMAKE_SOURCE_DIR} ${folder} ${listed})
    list(APPEND all_problems ${problems})
  endforeach()
  if(all_problems)
    string(REPLACE ";" "\n  " text "${all_problems}")
    message(FATAL_ERROR "Layering: a layer folder holds only the files its libraries list:\n  ${text}")
  endif()
endfunction()

# The include directories and compile options a library's sources are
# compiled with, and the libraries whose roots it may see (itself and what
# it links), as scripts/check_layers.py --roots reads them.
function(vorn_layer_roots_content out target)
  set(allowed ${target})
  set(queue ${target})
  while(queue)
    list(POP_FRONT queue current)
    get_target_property(links ${current} LINK_LIBRARIES)
    foreach(link ${links})
      if(TARGET ${link} AND NOT link IN_LIST allowed)
        list(APPEND allowed ${link})
        list(APPEND queue ${link})
      endif()
    endforeach()
  endwhile()
  string(REPLACE ";" "\nallowed " allowed_lines "${allowed}")
  set(${out} "library ${target}
source ${CMAKE_SOURCE_DIR}
binary ${CMAKE_BINARY_DIR}
layers ${CMAKE_BINARY_DIR}/layers
allowed ${allowed_lines}
include $<JOIN:$<TARGET_PROPERTY:${target},INCLUDE_DIRECTORIES>,\ninclude >
option $<JOIN:$<TARGET_PROPERTY:${target},COMPILE_OPTIONS>,\noption >
" PARENT_SCOPE)
endfunction()

# scripts/check_layers.py as a step of the build (where Python is there):
# the rules the include roots cannot enforce, on the files of the layer
# folders named and the roots of every layer library.
function(vorn_check_layer_rules)
  find_package(Python3 COMPONENTS Interpreter)
  if(NOT Python3_Interpreter_FOUND)
    message(STATUS "No Python 3: the layering rules are checked by the tests only")
    return()
  endif()
  get_property(libraries GLOBAL PROPERTY VORN_LAYER_LIBRARIES)
  set(roots_files)
  foreach(library ${libraries})
    vorn_layer_roots_content(content ${library})
    file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/layering/roots/${library}.txt CONTENT "${content}")
    list(APPEND roots_files ${CMAKE_BINARY_DIR}/layering/roots/${library}.txt)
  endforeach()
  vorn_listed_files(listed)
  set(sources)
  foreach(listed_file ${listed})
    foreach(folder ${ARGN})
      if(listed_file MATCHES "^${folder}/[^/]+\\.(cpp|h)$")
        list(APPEND sources ${CMAKE_SOURCE_DIR}/${listed_file})
      endif()
    endforeach()
  endforeach()
  set(stamp ${CMAKE_BINARY_DIR}/layering/rules.checked)
  add_custom_command(OUTPUT ${stamp}
    COMMAND Python3::Interpreter ${CMAKE_SOURCE_DIR}/scripts/check_layers.py ${CMAKE_SOURCE_DIR} --roots ${roots_files}
    COMMAND ${CMAKE_COMMAND} -E touch ${stamp}
    DEPENDS ${CMAKE_SOURCE_DIR}/scripts/check_layers.py ${sources} ${roots_files}
    COMMENT "Checking the layering rules" VERBATIM)
  add_custom_target(layering_rules ALL DEPENDS ${stamp})
endfunction()
