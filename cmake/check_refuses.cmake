# Runs a layering check twice: on the allowed form (CONTROL, which must pass)
# and on the wrong-way form (FAULT, which must fail with a message matching
# EXPECT). Each is a command whose arguments are separated by "|". Run by CTest:
#   cmake -DCONTROL="cmd|arg..." -DFAULT="cmd|arg..." -DEXPECT=regex -P check_refuses.cmake
string(REPLACE "|" ";" control "${CONTROL}")
string(REPLACE "|" ";" fault "${FAULT}")
execute_process(COMMAND ${control} RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "the allowed form is refused:\n${output}")
endif()
execute_process(COMMAND ${fault} RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(result EQUAL 0)
  message(FATAL_ERROR "the wrong-way form passed:\n${output}")
endif()
if(NOT output MATCHES "${EXPECT}")
  message(FATAL_ERROR "the wrong-way form was refused, but not with \"${EXPECT}\":\n${output}")
endif()
message(STATUS "refused as it must be:\n${output}")
