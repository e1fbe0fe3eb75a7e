# Unit tests: one GoogleTest executable unit_<name> per <name>_test.cpp in a folder, labelled
# "unit" for CTest. GoogleTest and JSON dominate their build time, so the executables of one
# call share one precompiled header. Include it in each folder that adds tests: GoogleTest's
# imported targets are seen only in the folder that found them.
find_package(GTest REQUIRED)
include(GoogleTest)

# add_unit_tests(DIR dir [LIBRARIES ...] [INCLUDES ...] [DEFINITIONS ...])
function(add_unit_tests)
  cmake_parse_arguments(PARSE_ARGV 0 unit "" "DIR" "LIBRARIES;INCLUDES;DEFINITIONS")
  file(GLOB sources CONFIGURE_DEPENDS ${unit_DIR}/*_test.cpp)
  set(pch_owner "")
  foreach(source ${sources})
    get_filename_component(name ${source} NAME_WE)
    string(REGEX REPLACE "_test$" "" name ${name})
    add_executable(unit_${name} ${source})
    target_link_libraries(unit_${name} PRIVATE ${unit_LIBRARIES} GTest::gtest_main)
    target_include_directories(unit_${name} PRIVATE ${unit_INCLUDES})
    target_compile_definitions(unit_${name} PRIVATE ${unit_DEFINITIONS})
    gtest_discover_tests(unit_${name} PROPERTIES LABELS unit DISCOVERY_TIMEOUT 60)
    if(NOT pch_owner)
      target_precompile_headers(unit_${name} PRIVATE <gtest/gtest.h> <nlohmann/json.hpp> <filesystem> <string> <vector>)
      set(pch_owner unit_${name})
    else()
      target_precompile_headers(unit_${name} REUSE_FROM ${pch_owner})
    endif()
  endforeach()
endfunction()
