# Builds the include probe and passes only if it fails where a game file names a helper header.
execute_process(COMMAND ${CMAKE_COMMAND} --build ${BUILD} --target includeprobe
                RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(result EQUAL 0)
    message(FATAL_ERROR "a game file included the helper's decoders and compiled:\n${output}")
endif()
if(NOT output MATCHES "decodehelper/decode\\.h: No such file or directory")
    message(FATAL_ERROR "the probe failed, but not at the helper's header:\n${output}")
endif()
message(STATUS "the helper's header is out of the game's reach")
