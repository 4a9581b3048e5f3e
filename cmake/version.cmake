# Writes the version text both programs print into OUTPUT: the project's version and,
# in a git checkout, `git describe --always --dirty` of the sources as they are now.
# Run at every build; the file is rewritten only when the text changes, so an unchanged
# checkout compiles nothing again.
set(text "${PROJECT_VERSION}")
find_package(Git QUIET)
if(GIT_FOUND)
  execute_process(COMMAND ${GIT_EXECUTABLE} describe --always --dirty
                  WORKING_DIRECTORY ${SOURCE_DIR} RESULT_VARIABLE git_status
                  OUTPUT_VARIABLE git_describe OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  if(git_status EQUAL 0 AND git_describe)
    string(APPEND text " (${git_describe})")
  endif()
endif()
set(content "// Written by the build (cmake/version.cmake).\n#pragma once\ninline constexpr char versionText[] = \"${text}\";\n")
if(EXISTS "${OUTPUT}")
  file(READ "${OUTPUT}" old)
endif()
if(NOT old STREQUAL content)
  file(WRITE "${OUTPUT}" "${content}")
endif()
