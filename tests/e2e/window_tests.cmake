# The window host's own tests, on a virtual X server (they skip themselves
# where Xvfb or xdotool is missing). Included from this folder's
# CMakeLists.txt; they link the window host, which the headless e2e tests
# must not need.
if(VESKO_WINDOW)
  add_executable(window_tests ${CMAKE_CURRENT_LIST_DIR}/window_host_tests.cpp)
  target_link_libraries(window_tests PRIVATE vesko_platform_window GTest::gtest_main Threads::Threads)
  vesko_options(window_tests)
  include(GoogleTest)
  gtest_discover_tests(window_tests DISCOVERY_TIMEOUT 60)
endif()
