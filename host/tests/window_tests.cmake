# The real program with its real page on an X display of its own, with openbox as the window manager.

add_executable(window_program_tests harness.cpp window_x11.cpp window_program_test.cpp)
target_include_directories(window_program_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
target_compile_definitions(window_program_tests PRIVATE GLIMMERDEEP_PROGRAM="$<TARGET_FILE:glimmerdeep>"
  GLIMMERDEEP_TEST_OUTPUT="${PROJECT_SOURCE_DIR}/../test-output")
target_link_libraries(window_program_tests PRIVATE GTest::gtest_main Threads::Threads nlohmann_json::nlohmann_json
  PkgConfig::X11 glimmerdeep_warnings)
add_dependencies(window_program_tests glimmerdeep)
# One instance per user: starts of different tests must not meet.
gtest_discover_tests(window_program_tests PROPERTIES RESOURCE_LOCK "glimmerdeep_instance;x_display_34" TIMEOUT 240)

# A new user's first days with the program, end to end; its screenshots go to test-output/.
add_executable(window_acceptance_tests harness.cpp window_x11.cpp window_acceptance_test.cpp)
target_include_directories(window_acceptance_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
target_compile_definitions(window_acceptance_tests PRIVATE GLIMMERDEEP_PROGRAM="$<TARGET_FILE:glimmerdeep>"
  GLIMMERDEEP_TEST_OUTPUT="${PROJECT_SOURCE_DIR}/../test-output")
target_link_libraries(window_acceptance_tests PRIVATE GTest::gtest_main Threads::Threads nlohmann_json::nlohmann_json
  PkgConfig::X11 glimmerdeep_warnings)
add_dependencies(window_acceptance_tests glimmerdeep)
gtest_discover_tests(window_acceptance_tests PROPERTIES RESOURCE_LOCK "glimmerdeep_instance;x_display_35" TIMEOUT 300)

# The window moved off every work area by another program, and the display's dpi, driven through the
# page of commands.
if(TARGET glimmerdeep_command_page)
  add_executable(window_metrics_tests harness.cpp window_x11.cpp window_metrics_test.cpp window_dpi_test.cpp)
  target_include_directories(window_metrics_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
  target_compile_definitions(window_metrics_tests PRIVATE GLIMMERDEEP_PROGRAM="$<TARGET_FILE:glimmerdeep_command_page>"
    GLIMMERDEEP_TEST_OUTPUT="${PROJECT_SOURCE_DIR}/../test-output")
  target_link_libraries(window_metrics_tests PRIVATE GTest::gtest_main Threads::Threads nlohmann_json::nlohmann_json
    PkgConfig::X11 glimmerdeep_warnings)
  add_dependencies(window_metrics_tests glimmerdeep_command_page)
  gtest_discover_tests(window_metrics_tests PROPERTIES RESOURCE_LOCK "glimmerdeep_instance;x_display_33;x_display_36" TIMEOUT 180)
endif()

# The real program under a GDK scale factor of 2: sizes and places in the screen's own pixels.
add_executable(window_scale_tests harness.cpp window_x11.cpp window_scale_test.cpp)
target_include_directories(window_scale_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
target_compile_definitions(window_scale_tests PRIVATE GLIMMERDEEP_PROGRAM="$<TARGET_FILE:glimmerdeep>"
  GLIMMERDEEP_TEST_OUTPUT="${PROJECT_SOURCE_DIR}/../test-output")
target_link_libraries(window_scale_tests PRIVATE GTest::gtest_main Threads::Threads nlohmann_json::nlohmann_json
  PkgConfig::X11 glimmerdeep_warnings)
add_dependencies(window_scale_tests glimmerdeep)
gtest_discover_tests(window_scale_tests PROPERTIES RESOURCE_LOCK "glimmerdeep_instance;x_display_61" TIMEOUT 240)
