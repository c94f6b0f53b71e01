# Helpers shared by the subsystem folders.
#
# kura_library(NAME DIR DEPS...)
#   A static library of every .cpp below DIR; DIR's parent is the include root,
#   so sources include "engine/error/EKuraEngineError.h".
# kura_gtest(NAME DIR DEPS...)
#   A GoogleTest executable of every .cpp below DIR, registered with ctest.
# kura_qtest(NAME SOURCE DEPS...)
#   A Qt Test executable run on the offscreen platform, registered with ctest.

function(kura_library name dir)
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${dir}/*.cpp)
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARGN})
endfunction()

function(kura_gtest name dir)
  find_package(GTest REQUIRED)
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${dir}/*.cpp)
  add_executable(${name} ${sources})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${ARGN} GTest::gtest GTest::gtest_main GTest::gmock)
  include(GoogleTest)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "KURA_TEST_SOURCE_DIR=${CMAKE_SOURCE_DIR}")
endfunction()

function(kura_qtest name source)
  add_executable(${name} ${source})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${ARGN} Qt6::Test)
  set_target_properties(${name} PROPERTIES AUTOMOC ON)
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endfunction()

# kura_engine_part(PART DEPS...)
#   Inside engine/PART/CMakeLists.txt: the library kura_engine_PART of every
#   .cpp below that folder, linked to DEPS (other parts, system libraries)
#   and added to the kura_engine umbrella.
function(kura_engine_part part)
  kura_library(kura_engine_${part} ${CMAKE_CURRENT_SOURCE_DIR} ${ARGN})
  target_link_libraries(kura_engine INTERFACE kura_engine_${part})
endfunction()
