# Run after a GoogleTest executable is linked: lists its tests and writes one
# CTest entry per suite, a suite of more than CHUNK tests in several entries
# of consecutive tests. One process per entry, not one per test.
# An ISOLATED suite gets an entry per test (Suite.Test).
#   cmake -DEXE=... -DOUT=... -DWORKDIR=... -DCHUNK=n [-DISOLATED=a;b] -DENV=...
#         -P GTestSuites.cmake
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
macro(add_entry name filter)
  string(APPEND script
    "add_test([==[${name}]==] [==[${EXE}]==] [==[--gtest_filter=${filter}]==])\n"
    "set_tests_properties([==[${name}]==] PROPERTIES WORKING_DIRECTORY [==[${WORKDIR}]==]"
    " ENVIRONMENT [==[${ENV}]==])\n")
endmacro()

string(JSON suites LENGTH "${list}" testsuites)
math(EXPR last_suite "${suites} - 1")
foreach(s RANGE ${last_suite})
  string(JSON suite GET "${list}" testsuites ${s} name)
  string(JSON tests LENGTH "${list}" testsuites ${s} testsuite)
  set(chunk ${CHUNK})
  if(suite IN_LIST ISOLATED)
    set(chunk 1)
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
file(WRITE "${OUT}" "${script}")
