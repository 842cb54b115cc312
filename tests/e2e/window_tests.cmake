# The window host's own tests, on a virtual X server (they skip themselves
# where Xvfb or xdotool is missing). Included from this folder's
# CMakeLists.txt; they link the window host, which the headless e2e tests
# must not need.
if(VESKO_WINDOW)
  add_executable(window_tests ${CMAKE_CURRENT_LIST_DIR}/window_host_tests.cpp)
  target_link_libraries(window_tests PRIVATE vesko_hosts_window GTest::gtest_main Threads::Threads)
  vesko_options(window_tests)
  include(GoogleTest)
  gtest_discover_tests(window_tests DISCOVERY_TIMEOUT 60)

  # The real vesko in a window and on a sound card, under Xvfb: keys typed
  # into it, its picture and its sound read back.
  add_executable(window_vesko_tests ${CMAKE_CURRENT_LIST_DIR}/window_vesko_tests.cpp
                                    ${CMAKE_CURRENT_LIST_DIR}/sound_vesko_tests.cpp
                                    ${CMAKE_CURRENT_LIST_DIR}/voyage_window_tests.cpp
                                    ${CMAKE_CURRENT_LIST_DIR}/window_newcomer_tests.cpp)
  target_link_libraries(window_vesko_tests PRIVATE vesko_hosts vesko_scenery PNG::PNG
                        GTest::gtest_main Threads::Threads)
  add_dependencies(window_vesko_tests vesko)
  target_compile_definitions(window_vesko_tests PRIVATE VESKO_EXE="$<TARGET_FILE:vesko>"
                             VESKO_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  vesko_options(window_vesko_tests)
  gtest_discover_tests(window_vesko_tests DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 90)
endif()
