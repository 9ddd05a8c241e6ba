# Builds the probe TARGET and passes only if it fails where it names HEADER, a header its part
# must not reach: a forbidden include is a compile error, not a convention.
execute_process(COMMAND ${CMAKE_COMMAND} --build ${BUILD} --target ${TARGET}
                RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(result EQUAL 0)
    message(FATAL_ERROR "${TARGET} included ${HEADER} and compiled:\n${output}")
endif()
string(REPLACE "." "\\." pattern "${HEADER}: No such file or directory")
if(NOT output MATCHES "${pattern}")
    message(FATAL_ERROR "${TARGET} failed, but not at ${HEADER}:\n${output}")
endif()
message(STATUS "${HEADER} is out of ${TARGET}'s reach")
