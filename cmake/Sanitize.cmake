# The sanitizer builds of tools/sanitize as tests of the main build (label
# sanitize): each configures and builds a dir of its own and runs the unit
# tests there, so a sanitizer build never registers them again.
option(VARDELLO_SANITIZE_TESTS "Run tools/sanitize as tests" ON)
if(VARDELLO_TESTS AND VARDELLO_SANITIZE_TESTS AND NOT VARDELLO_SANITIZE AND NOT VARDELLO_FUZZ_BUILD)
  # The thread sanitizer build (tools/sanitize tsan) runs by hand: it slows the
  # real-sound and crash tests past their bounds and reports inside the sound
  # server's uninstrumented client library.
  add_test(NAME sanitize_asan COMMAND ${PROJECT_SOURCE_DIR}/tools/sanitize asan)
  # It builds with several jobs of its own; CTest keeps that many free for it.
  set_tests_properties(sanitize_asan PROPERTIES LABELS sanitize TIMEOUT 2400 PROCESSORS 4)
endif()
