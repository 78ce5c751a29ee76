# qvt_library(<name> SOURCES ... DEPS ...): one static library per folder; headers are
# included from the repository root ("base/qvtxml.h").
function(qvt_library name)
  cmake_parse_arguments(A "" "" "SOURCES;DEPS" ${ARGN})
  add_library(${name} STATIC ${A_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${A_DEPS})
endfunction()

# The shared test material: by default the folder shared/testdata beside the clone.
set(QVT_TESTDATA_DIR "${PROJECT_SOURCE_DIR}/../shared/testdata" CACHE PATH "Folder of the shared test material")

# The tests' own home in the build folder: HOME and the XDG folders of the user's files, so
# that no test reads the settings of whoever runs it and nothing a test writes is left outside
# the build folder (Qt's QtProject.conf from a file dialog, the favourites, Qt's runtime
# folder, the named pipes' folder "$XDG_RUNTIME_DIR/qvt-pipes"). The folders are made here;
# the runtime folder with mode 0700, as Qt wants it. Its path is kept short: the pipes'
# sockets lie in it, and a socket's path holds 107 bytes at most. TMPDIR stays as it is: the
# pipe tests make runtime folders of their own in it ("$TMPDIR/hilfeprozess-<pid>/run"),
# whose sockets would not fit below a build folder as deep as a CI clone's.
# CTest reads the script test-home.cmake with the tests of every folder (see
# qvt_test_home_everywhere) and sets these variables in its own environment, which every
# test inherits, whether made by qvt_test or add_test, and so does the listing of a test
# program's tests. (A test's ENVIRONMENT property would not do: gtest_discover_tests passes
# each element of a list in its PROPERTIES on as an argument of its own, so ENVIRONMENT would
# get only the first variable.) The shared test material's folder goes there too.
set(QVT_TEST_HOME "${PROJECT_BINARY_DIR}/test-home")
set(QVT_TEST_RUNTIME_DIR "${PROJECT_BINARY_DIR}/run")
set(QVT_TEST_HOME_SCRIPT "${PROJECT_BINARY_DIR}/test-home.cmake")
function(qvt_make_test_home)
  file(MAKE_DIRECTORY "${QVT_TEST_HOME}/.config" "${QVT_TEST_HOME}/.local/share" "${QVT_TEST_HOME}/.local/state"
       "${QVT_TEST_HOME}/.cache" "${QVT_TEST_RUNTIME_DIR}")
  file(CHMOD "${QVT_TEST_RUNTIME_DIR}" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
  # platform/pipes.cpp: a pipe's socket is "<folder>/<name>", or "<folder>/<start of name>~<16
  # hex digits>" where that is too long, which needs 18 bytes after the folder. A build folder
  # too deep for that leaves the runtime folder to the system (the pipes then go to
  # /tmp/qvt-pipes-<uid>), and the checks of the runtime folder are skipped.
  string(LENGTH "${QVT_TEST_RUNTIME_DIR}/qvt-pipes" length)
  set(QVT_TEST_RUNTIME_LINE "set(ENV{XDG_RUNTIME_DIR} [==[${QVT_TEST_RUNTIME_DIR}]==])")
  if(length GREATER 89)
    message(WARNING "The tests' runtime folder ${QVT_TEST_RUNTIME_DIR} is too deep for the named "
      "pipes' sockets (${length} of at most 89 bytes with /qvt-pipes): the tests keep the system's "
      "runtime folder. Build in a folder with a shorter path to keep it in the build folder.")
    set(QVT_TEST_RUNTIME_LINE "unset(ENV{XDG_RUNTIME_DIR})")
  endif()
  file(CONFIGURE OUTPUT "${QVT_TEST_HOME_SCRIPT}" @ONLY CONTENT [=[
# Made by cmake/QvtHelpers.cmake: the environment of the tests, read by CTest.
set(ENV{HOME} [==[@QVT_TEST_HOME@]==])
set(ENV{XDG_CONFIG_HOME} [==[@QVT_TEST_HOME@/.config]==])
set(ENV{XDG_DATA_HOME} [==[@QVT_TEST_HOME@/.local/share]==])
set(ENV{XDG_STATE_HOME} [==[@QVT_TEST_HOME@/.local/state]==])
set(ENV{XDG_CACHE_HOME} [==[@QVT_TEST_HOME@/.cache]==])
@QVT_TEST_RUNTIME_LINE@
set(ENV{QVT_TESTDATA} [==[@QVT_TESTDATA_DIR@]==])
]=])
endfunction()

# qvt_test_home_everywhere(<dir>): CTest reads test-home.cmake first with the tests of <dir>
# and of every folder below it, so that a run of the tests of one folder gets their home too.
# The top folder calls it after all others.
function(qvt_test_home_everywhere dir)
  get_property(includes DIRECTORY "${dir}" PROPERTY TEST_INCLUDE_FILES)
  set_property(DIRECTORY "${dir}" PROPERTY TEST_INCLUDE_FILES "${QVT_TEST_HOME_SCRIPT}" ${includes})
  get_property(subdirs DIRECTORY "${dir}" PROPERTY SUBDIRECTORIES)
  foreach(subdir ${subdirs})
    qvt_test_home_everywhere("${subdir}")
  endforeach()
endfunction()

# qvt_test(<name> SOURCES ... DEPS ...): a GoogleTest executable registered with CTest.
# Tests run offscreen, with the folder of the shared test material in QVT_TESTDATA and in the
# tests' own home (see above). The global property QVT_TEST_PROGRAMS collects the executables
# (tools/tests checks their test names).
function(qvt_test name)
  if(NOT QVT_TESTS)
    return()
  endif()
  cmake_parse_arguments(A "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE ${A_DEPS} GTest::gtest GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE
    QVT_TESTDATA="${QVT_TESTDATA_DIR}"
    QVT_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  set_property(GLOBAL APPEND PROPERTY QVT_TEST_PROGRAMS ${name})
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST TEST_PREFIX "${name}."
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endfunction()

# Adds every sub-folder of <folder> that has a CMakeLists.txt (bench/xml, fuzz/zip, ...).
function(qvt_add_subfolders folder)
  file(GLOB children LIST_DIRECTORIES true ${PROJECT_SOURCE_DIR}/${folder}/*)
  foreach(child ${children})
    if(IS_DIRECTORY ${child} AND EXISTS ${child}/CMakeLists.txt)
      add_subdirectory(${child})
    endif()
  endforeach()
endfunction()

# qvt_fuzzer(<name> SOURCES ... DEPS ...): a libFuzzer target.
function(qvt_fuzzer name)
  cmake_parse_arguments(A "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE ${A_DEPS})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
endfunction()

# qvt_benchmark(<name> SOURCES ... DEPS ...): a Google Benchmark executable (not run by CTest).
function(qvt_benchmark name)
  cmake_parse_arguments(A "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE ${A_DEPS} benchmark::benchmark)
endfunction()

# qvt_glob_library(<name> DEPS ...): a folder whose library is every *.cpp in it, and whose
# tests are every tests/*_test.cpp, each its own executable <name>_<file>. Used where
# several people add files to one folder at the same time.
function(qvt_glob_library name)
  cmake_parse_arguments(A "" "" "DEPS;TEST_DEPS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(srcs)
    qvt_library(${name} SOURCES ${srcs} DEPS ${A_DEPS})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${A_DEPS})
  endif()
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*_test.cpp)
  foreach(t ${tests})
    get_filename_component(stem ${t} NAME_WE)
    qvt_test(${name}_${stem} SOURCES ${t} DEPS ${name} ${A_TEST_DEPS})
  endforeach()
endfunction()

# qvt_scrambled_archive(<target> OUTPUT <file> [COMMENT <text>] [BASE <dir>] FILES <file>...):
# builds the archive of scrambled entries from the files whenever one of them changes. With
# BASE the files are paths below that folder and keep them as entry names.
function(qvt_scrambled_archive target)
  cmake_parse_arguments(A "" "OUTPUT;COMMENT;BASE" "FILES" ${ARGN})
  set(args)
  set(deps ${A_FILES})
  if(A_COMMENT)
    list(APPEND args --comment "${A_COMMENT}")
  endif()
  if(A_BASE)
    list(APPEND args --base "${A_BASE}")
    list(TRANSFORM deps PREPEND "${A_BASE}/")
  endif()
  add_custom_command(OUTPUT ${A_OUTPUT}
    COMMAND pack-scrambled ${A_OUTPUT} ${args} ${A_FILES}
    DEPENDS pack-scrambled ${deps}
    COMMENT "Packing ${A_OUTPUT}" VERBATIM)
  add_custom_target(${target} ALL DEPENDS ${A_OUTPUT})
endfunction()
