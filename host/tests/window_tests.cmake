# The real program on X displays of its own, most with openbox as the window manager.
#
# glimmerdeep_window_test(<name> PROGRAM <target> TIMEOUT <seconds> SOURCES <files>...)
# Every test here starts the program in a sandbox of its own, a user of its own to the single-instance
# guard, on an Xvfb with a free display number, so they run side by side.
function(glimmerdeep_window_test name)
  cmake_parse_arguments(PARSE_ARGV 1 TEST "" "PROGRAM;TIMEOUT" "SOURCES")
  add_executable(${name} harness.cpp window_x11.cpp ${TEST_SOURCES})
  target_include_directories(${name} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
  target_compile_definitions(${name} PRIVATE GLIMMERDEEP_PROGRAM="$<TARGET_FILE:${TEST_PROGRAM}>"
    GLIMMERDEEP_TEST_OUTPUT="${PROJECT_SOURCE_DIR}/../test-output")
  target_link_libraries(${name} PRIVATE GTest::gtest_main Threads::Threads nlohmann_json::nlohmann_json
    PkgConfig::X11 PkgConfig::XEXT glimmerdeep_warnings)
  add_dependencies(${name} ${TEST_PROGRAM})
  gtest_discover_tests(${name} PROPERTIES TIMEOUT ${TEST_TIMEOUT})
endfunction()

# A new player's first start and the next start with the save; a long message in the notice and the panel.
glimmerdeep_window_test(window_program_tests PROGRAM glimmerdeep TIMEOUT 240 SOURCES window_program_test.cpp
  window_long_text_test.cpp)

# A new user's first days with the program, end to end, heard through a PulseAudio null sink of its own;
# its screenshots go to test-output/.
glimmerdeep_window_test(window_acceptance_tests PROGRAM glimmerdeep TIMEOUT 300
  SOURCES window_acceptance_test.cpp sound_sink.cpp)

# The window moved off every work area by another program, the display's dpi, and the page's timers while
# the window is covered or unmapped, driven through the page of commands.
glimmerdeep_window_test(window_metrics_tests PROGRAM glimmerdeep_command_page TIMEOUT 180
  SOURCES window_metrics_test.cpp window_dpi_test.cpp window_hidden_test.cpp)

# The real program under a GDK scale factor of 2: sizes and places in the screen's own pixels.
glimmerdeep_window_test(window_scale_tests PROGRAM glimmerdeep TIMEOUT 240 SOURCES window_scale_test.cpp)

# Later starts while the program quits: a page that holds its quit between the close request and `quit`.
glimmerdeep_program(glimmerdeep_quit_page ${CMAKE_CURRENT_SOURCE_DIR}/quit_page)
glimmerdeep_window_test(window_quit_tests PROGRAM glimmerdeep_quit_page TIMEOUT 180 SOURCES window_quit_test.cpp)

# The real program on two monitors of Xorg's dummy video driver, one of them turned off and on.
glimmerdeep_window_test(window_monitor_tests PROGRAM glimmerdeep TIMEOUT 180 SOURCES window_monitors_test.cpp)
