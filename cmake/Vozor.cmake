# Shared build helpers.

# Warnings for our own targets.
function(vozor_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wno-missing-field-initializers)
endfunction()

# One GoogleTest executable registered with CTest.
#   vozor_gtest(NAME name SOURCES ... LIBS ... [CHUNK n] [ISOLATED suite...])
function(vozor_gtest)
  cmake_parse_arguments(T "" "NAME;CHUNK" "SOURCES;LIBS;ISOLATED" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  vozor_warnings(${T_NAME})
  # The suite's shared helpers: "support/settle.h" and the like (tests/support).
  target_include_directories(${T_NAME} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  vozor_gtest_suites(${T_NAME} CHUNK ${T_CHUNK} ISOLATED ${T_ISOLATED})
endfunction()

# CTest entries for a GoogleTest executable, one per suite (a long suite in
# chunks of CHUNK tests), listed after each link. Process start-up costs more
# than most tests, so one process per test would make the suite CPU-bound.
# Lower CHUNK where tests take up to seconds each; ISOLATED suites get a
# process per test, for tests that need a fresh process or take seconds alone.
# One more entry runs the rest together in a random order.
#   vozor_gtest_suites(target [CHUNK n] [ISOLATED suite...])
function(vozor_gtest_suites target)
  cmake_parse_arguments(S "" "CHUNK" "ISOLATED" ${ARGN})
  if(NOT S_CHUNK)
    set(S_CHUNK 40)
  endif()
  set(entries "${CMAKE_CURRENT_BINARY_DIR}/${target}_suites.cmake")
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -DEXE=$<TARGET_FILE:${target}> -DNAME=${target} -DOUT=${entries}
            -DWORKDIR=${CMAKE_CURRENT_BINARY_DIR} -DCHUNK=${S_CHUNK} "-DISOLATED=${S_ISOLATED}"
            -DENV=QT_QPA_PLATFORM=offscreen
            -DSHUFFLED_RUN=${PROJECT_SOURCE_DIR}/tests/shuffled_run.sh
            -P ${PROJECT_SOURCE_DIR}/cmake/GTestSuites.cmake
    BYPRODUCTS ${entries}
    VERBATIM)
  # A change to the listing script relinks, so the entries are written anew.
  set_property(TARGET ${target} APPEND PROPERTY
    LINK_DEPENDS ${PROJECT_SOURCE_DIR}/cmake/GTestSuites.cmake)
  set(include "${CMAKE_CURRENT_BINARY_DIR}/${target}_include.cmake")
  file(WRITE "${include}"
    "if(EXISTS [==[${entries}]==])\n"
    "  include([==[${entries}]==])\n"
    "else()\n"
    "  add_test([==[${target}_NOT_BUILT]==] [==[${target}_NOT_BUILT]==])\n"
    "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${include}")
endfunction()
