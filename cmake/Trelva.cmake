# Shared build settings and helpers of the TRELVA tree.

find_package(Threads REQUIRED)

set(TRELVA_WARNINGS -Wall -Wextra)
# GCC 12 reports -Wrestrict inside libstdc++'s std::string concatenation at -O2
# (GCC bug 105651, a false positive in the library headers, not in our code).
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  list(APPEND TRELVA_WARNINGS -Wno-restrict)
endif()

if(TRELVA_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

# The fuzz build instruments every library for libFuzzer's coverage and runs
# it under the address and undefined-behaviour sanitizers; only the fuzz
# programs link libFuzzer's own main.
if(TRELVA_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "TRELVA_FUZZ needs clang (scripts/fuzz configures it)")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer
                      -fno-sanitize-recover=undefined -g)
  add_link_options(-fsanitize=address,undefined)
endif()

# trelva_library(<target> SOURCES ... [DEPS ...] [PUBLIC_DEPS ...])
# One static library per folder; the folder's parent is the include root, so
# code includes "platform/archive/Archive.h", "model/CProcess.h" and so on.
function(trelva_library target)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;PUBLIC_DEPS" ${ARGN})
  add_library(${target} STATIC ${ARG_SOURCES})
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
  target_compile_options(${target} PRIVATE ${TRELVA_WARNINGS})
  target_link_libraries(${target} PUBLIC ${ARG_PUBLIC_DEPS} PRIVATE ${ARG_DEPS})
endfunction()

# LibreOffice, for the tests that save workbooks as a user's spreadsheet
# program would; without it they write the workbooks directly.
find_program(TRELVA_SOFFICE soffice)

# trelva_test(<name> SOURCES ... LIBS ... [LABELS ...] [ENV ...])
# One GoogleTest program, run by CTest with the offscreen Qt platform and the
# C locale. LABELS "sanitize" marks the programs the sanitizer job runs.
function(trelva_test name)
  cmake_parse_arguments(ARG "" "TIMEOUT" "SOURCES;LIBS;LABELS;ENV" ${ARGN})
  find_package(GTest REQUIRED)
  add_executable(${name} ${ARG_SOURCES})
  target_compile_options(${name} PRIVATE ${TRELVA_WARNINGS})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gmock GTest::gtest_main Threads::Threads)
  # The trees the program was built from and the LibreOffice found, for a run
  # outside CTest.
  set(soffice "")
  if(TRELVA_SOFFICE)
    set(soffice "${TRELVA_SOFFICE}")
  endif()
  target_sources(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests/TestEnv.cpp)
  set_source_files_properties(${PROJECT_SOURCE_DIR}/tests/TestEnv.cpp PROPERTIES COMPILE_DEFINITIONS
    "TRELVA_SOURCE_DIR_DEFAULT=\"${PROJECT_SOURCE_DIR}\";TRELVA_BINARY_DIR_DEFAULT=\"${PROJECT_BINARY_DIR}\";TRELVA_SOFFICE_DEFAULT=\"${soffice}\"")
  # Programs that draw widgets fail a test during which Qt warns about painting.
  if("gui" IN_LIST ARG_LABELS)
    target_sources(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests/QtPaintGuard.cpp)
  endif()
  add_test(NAME ${name} COMMAND ${name} --gtest_brief=1 WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 600)
  endif()
  set_tests_properties(${name} PROPERTIES
    TIMEOUT ${ARG_TIMEOUT}
    LABELS "${ARG_LABELS}"
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;LC_ALL=C.UTF-8;TRELVA_SOURCE_DIR=${PROJECT_SOURCE_DIR};TRELVA_BINARY_DIR=${PROJECT_BINARY_DIR};${ARG_ENV}")
endfunction()

# trelva_scaled_screen_test(<name> <program> <gtest filter> [LABELS ...])
# Runs the tests of a trelva_test program the filter names again on a screen
# of 1600 x 1000 pixels scaled twice (QT_SCALE_FACTOR=2, 800 x 500 of the
# program's pixels: the smallest screen the main window is made to fit).
function(trelva_scaled_screen_test name program filter)
  cmake_parse_arguments(ARG "" "TIMEOUT" "LABELS" ${ARGN})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 300)
  endif()
  add_test(NAME ${name} COMMAND ${program} --gtest_brief=1 --gtest_filter=${filter}
           WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
  set_tests_properties(${name} PROPERTIES
    TIMEOUT ${ARG_TIMEOUT}
    LABELS "${ARG_LABELS}"
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen:configfile=${PROJECT_SOURCE_DIR}/tests/ScaledScreen.json;QT_SCALE_FACTOR=2;LC_ALL=C.UTF-8;TRELVA_SOURCE_DIR=${PROJECT_SOURCE_DIR};TRELVA_BINARY_DIR=${PROJECT_BINARY_DIR}")
endfunction()
