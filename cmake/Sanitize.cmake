# The sanitizer builds of tools/sanitize as tests of the main build (label
# sanitize): each configures and builds a dir of its own and runs the unit
# tests there, so a sanitizer build never registers them again.
option(VARDELLO_SANITIZE_TESTS "Run tools/sanitize as tests" ON)
if(VARDELLO_TESTS AND VARDELLO_SANITIZE_TESTS AND NOT VARDELLO_SANITIZE AND NOT VARDELLO_FUZZ_BUILD)
  foreach(kind asan tsan)
    add_test(NAME sanitize_${kind} COMMAND ${PROJECT_SOURCE_DIR}/tools/sanitize ${kind})
    # Each builds with several jobs of its own; CTest keeps that many free for it.
    set_tests_properties(sanitize_${kind} PROPERTIES LABELS sanitize TIMEOUT 2400 PROCESSORS 4)
  endforeach()
endif()
