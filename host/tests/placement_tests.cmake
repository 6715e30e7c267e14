# The program with a page of commands in place of the game: the placement, drag and command tests
# drive the real window through it (see command_page/command_page.js).
glimmerdeep_program(glimmerdeep_command_page ${CMAKE_CURRENT_SOURCE_DIR}/command_page)
add_executable(placement_program_tests harness.cpp placement_program_test.cpp)
target_include_directories(placement_program_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
target_compile_definitions(placement_program_tests PRIVATE
  GLIMMERDEEP_PROGRAM="$<TARGET_FILE:glimmerdeep_command_page>")
target_link_libraries(placement_program_tests PRIVATE nlohmann_json::nlohmann_json PkgConfig::X11 PkgConfig::XEXT
  GTest::gtest_main Threads::Threads glimmerdeep_warnings)
add_dependencies(placement_program_tests glimmerdeep_command_page)
# An Xvfb of their own with openbox, and a sandbox of their own.
gtest_discover_tests(placement_program_tests PROPERTIES TIMEOUT 180)
