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

# qvt_test(<name> SOURCES ... DEPS ...): a GoogleTest executable registered with CTest.
# Tests run with the folder of the shared test material in QVT_TESTDATA. The global property
# QVT_TEST_PROGRAMS collects the executables (tools/tests checks their test names).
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
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QVT_TESTDATA=${QVT_TESTDATA_DIR}")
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
