# One helper for every library, program and test of the project, so that each
# gets the same language level, warnings, floating-point contract and
# sanitizer options.

function(vesko_options target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -ffp-contract=off)
  # The one version of every program (util/version.h): the project's.
  target_compile_definitions(${target} PRIVATE VESKO_PROJECT_VERSION="${PROJECT_VERSION}")
  if(VESKO_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
  if(VESKO_SANITIZE)
    # GCC's undefined leaves out a real converted to an integer it does not
    # fit (a start of 3e7 km in scenery units); it is asked for by name.
    target_compile_options(${target} PRIVATE -fsanitize=address,undefined,float-cast-overflow
                           -fno-sanitize-recover=all -fno-omit-frame-pointer)
    target_link_options(${target} PRIVATE -fsanitize=address,undefined,float-cast-overflow
                        -fno-sanitize-recover=all)
  endif()
endfunction()

# vesko_library(NAME [SOURCES file...] [DEPS lib...]) builds the given
# sources, or else every .cpp of the calling folder, into the static library
# vesko_NAME.
function(vesko_library name)
  cmake_parse_arguments(ARG "" "" "DEPS;SOURCES" ${ARGN})
  if(ARG_SOURCES)
    set(sources ${ARG_SOURCES})
  else()
    file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  endif()
  add_library(vesko_${name} STATIC ${sources})
  target_include_directories(vesko_${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(vesko_${name} PUBLIC ${ARG_DEPS})
  vesko_options(vesko_${name})
endfunction()

# vesko_test(NAME [DEPS lib...]) builds every .cpp of the calling folder into
# one GoogleTest binary NAME_tests and registers its tests with CTest.
function(vesko_test name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT sources)
    return()
  endif()
  add_executable(${name}_tests ${sources})
  target_link_libraries(${name}_tests PRIVATE ${ARG_DEPS} GTest::gtest_main Threads::Threads)
  target_compile_definitions(${name}_tests PRIVATE VESKO_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  vesko_options(${name}_tests)
  include(GoogleTest)
  gtest_discover_tests(${name}_tests DISCOVERY_TIMEOUT 60
                       PROPERTIES ENVIRONMENT "VESKO_SCENERY_PATH=")
endfunction()
