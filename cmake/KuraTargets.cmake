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
  if(NOT sources)
    # Header-only so far: an interface library keeps dependents linking.
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${CMAKE_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${ARGN})
    return()
  endif()
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARGN})
endfunction()

function(kura_gtest name dir)
  find_package(GTest REQUIRED)
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${dir}/*.cpp)
  if(NOT sources)
    return()  # a folder whose first test is still being written
  endif()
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
  kura_part(engine ${part} ${ARGN})
endfunction()

# kura_part(LAYER PART DEPS...)
#   The same for any layer folder (engine, sql, data): the library
#   kura_LAYER_PART in the umbrella kura_LAYER.
function(kura_part layer part)
  kura_library(kura_${layer}_${part} ${CMAKE_CURRENT_SOURCE_DIR} ${ARGN})
  target_link_libraries(kura_${layer} INTERFACE kura_${layer}_${part})
endfunction()

# kura_layer(LAYER): inside LAYER/CMakeLists.txt, the umbrella library and
# every part folder below it that has a CMakeLists.txt.
macro(kura_layer layer)
  add_library(kura_${layer} INTERFACE)
  file(GLOB _kura_parts LIST_DIRECTORIES true ${CMAKE_CURRENT_SOURCE_DIR}/*)
  foreach(_kura_part ${_kura_parts})
    if(IS_DIRECTORY ${_kura_part} AND EXISTS ${_kura_part}/CMakeLists.txt)
      add_subdirectory(${_kura_part})
    endif()
  endforeach()
endmacro()
