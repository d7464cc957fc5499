# The PulseAudio output against a private server (pulseaudio, pactl and parecord at run time).
if(NOT TARGET test_support)
  add_subdirectory(${PROJECT_SOURCE_DIR}/tests/support ${PROJECT_BINARY_DIR}/tests/support)
endif()

set(pulse_test_sources ${CMAKE_CURRENT_LIST_DIR}/pulse_output_test.cpp)
if(QUARNEL_SANITIZE MATCHES "thread")
  # Compiled into the test, so that ctest and a direct run both use the suppressions.
  set(supp_file ${PROJECT_SOURCE_DIR}/tests/tsan-libpulse.supp)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${supp_file})
  file(READ ${supp_file} supp)
  file(CONFIGURE OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/tsan_suppressions.cpp
       CONTENT "extern \"C\" const char* __tsan_default_suppressions();\nextern \"C\" const char* __tsan_default_suppressions() {\n    return R\"supp(${supp})supp\";\n}\n")
  list(APPEND pulse_test_sources ${CMAKE_CURRENT_BINARY_DIR}/tsan_suppressions.cpp)
endif()

quarnel_add_gtest(pulse_output_test
  LABELS sound
  SOURCES ${pulse_test_sources}
  LIBS playback test_support)
