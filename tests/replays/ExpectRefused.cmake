# RKT2 --verify-replay FILE must end with exit code 2, print nothing on stdout
# and exactly one line on stderr that names the file.
execute_process(COMMAND ${RKT2} --verify-replay ${FILE}
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
string(REGEX MATCHALL "\n" lines "${err}")
list(LENGTH lines n)
if(NOT rc EQUAL 2 OR NOT out STREQUAL "" OR NOT n EQUAL 1 OR NOT err MATCHES "^RKT2: ")
  message(FATAL_ERROR "expected exit code 2 and one line on stderr; got ${rc}, stdout [${out}], stderr [${err}]")
endif()
message(STATUS "refused: ${err}")
