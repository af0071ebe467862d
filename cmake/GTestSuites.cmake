# Run after a GoogleTest executable is linked: lists its tests and writes one
# CTest entry per suite, a suite of more than CHUNK tests in several entries
# of consecutive tests. One process per entry, not one per test.
# An ISOLATED suite gets an entry per test (Suite.Test). One more entry,
# NAME/shuffled, runs all the other tests in one process in a random order
# (SHUFFLED_RUN, a fresh seed each run), so that a test that depends on what
# another left behind, or on the order, fails there.
#   cmake -DEXE=... -DNAME=... -DOUT=... -DWORKDIR=... -DCHUNK=n [-DISOLATED=a;b] -DENV=...
#         -DSHUFFLED_RUN=... -P GTestSuites.cmake
cmake_minimum_required(VERSION 3.25)
set(json "${OUT}.list.json")
file(REMOVE "${json}")
execute_process(
  COMMAND "${EXE}" --gtest_list_tests "--gtest_output=json:${json}"
  WORKING_DIRECTORY "${WORKDIR}"
  RESULT_VARIABLE rc
  OUTPUT_VARIABLE out
  ERROR_VARIABLE out
  TIMEOUT 60)
if(NOT rc EQUAL 0 OR NOT EXISTS "${json}")
  message(FATAL_ERROR "Listing the tests of ${EXE} failed (${rc}):\n${out}")
endif()
file(READ "${json}" list)
file(REMOVE "${json}")

set(script "")
macro(add_command name command)
  string(APPEND script
    "add_test([==[${name}]==] ${command})\n"
    "set_tests_properties([==[${name}]==] PROPERTIES WORKING_DIRECTORY [==[${WORKDIR}]==]"
    " ENVIRONMENT [==[${ENV}]==])\n")
endmacro()
macro(add_entry name filter)
  add_command("${name}" "[==[${EXE}]==] [==[--gtest_filter=${filter}]==]")
endmacro()

set(shared 0)
string(JSON suites LENGTH "${list}" testsuites)
math(EXPR last_suite "${suites} - 1")
foreach(s RANGE ${last_suite})
  string(JSON suite GET "${list}" testsuites ${s} name)
  string(JSON tests LENGTH "${list}" testsuites ${s} testsuite)
  set(chunk ${CHUNK})
  if(suite IN_LIST ISOLATED)
    set(chunk 1)
  else()
    math(EXPR shared "${shared} + ${tests}")
  endif()
  if(tests LESS_EQUAL chunk)
    add_entry("${suite}" "${suite}.*")
    continue()
  endif()
  # Several entries of at most chunk tests each, spread evenly.
  math(EXPR parts "(${tests} + ${chunk} - 1) / ${chunk}")
  math(EXPR last_test "${tests} - 1")
  set(part 1)
  set(names "")
  set(count 0)
  foreach(t RANGE ${last_test})
    string(JSON test GET "${list}" testsuites ${s} testsuite ${t} name)
    list(APPEND names "${suite}.${test}")
    math(EXPR count "${count} + 1")
    math(EXPR due "${part} * ${tests} / ${parts}")
    if(count EQUAL due)
      list(JOIN names ":" filter)
      if(chunk EQUAL 1)
        add_entry("${filter}" "${filter}")
      else()
        add_entry("${suite}/${part}" "${filter}")
      endif()
      math(EXPR part "${part} + 1")
      set(names "")
    endif()
  endforeach()
endforeach()

# The shuffled run, started before the entries (a larger COST first, until
# CTest has timed them), as it takes the longest.
set(shuffled "${NAME}/shuffled")
set(rest "*")
if(ISOLATED)
  list(TRANSFORM ISOLATED APPEND ".*" OUTPUT_VARIABLE excluded)
  list(JOIN excluded ":" excluded)
  set(rest "*-${excluded}")
endif()
add_command("${shuffled}"
  "bash [==[${SHUFFLED_RUN}]==] [==[${shuffled}]==] [==[${EXE}]==] [==[--gtest_filter=${rest}]==]")
string(APPEND script "set_tests_properties([==[${shuffled}]==] PROPERTIES COST ${shared})\n")
file(WRITE "${OUT}" "${script}")
