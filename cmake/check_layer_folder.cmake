# The layer-folder check of the configuration on one folder, for the tests:
#   cmake -DBASE=dir -DFOLDER=name -DLISTED="folder/a.cpp,folder/a.h..." -P check_layer_folder.cmake
cmake_minimum_required(VERSION 3.16)
include(${CMAKE_CURRENT_LIST_DIR}/Layers.cmake)
string(REPLACE "," ";" listed "${LISTED}")
vorn_layer_folder_problems(problems ${BASE} ${FOLDER} ${listed})
if(problems)
  string(REPLACE ";" "\n  " text "${problems}")
  message(FATAL_ERROR "Layering: a layer folder holds only the files its libraries list:\n  ${text}")
endif()
message(STATUS "${FOLDER}: every file listed, no link")
