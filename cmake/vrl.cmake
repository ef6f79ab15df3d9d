# Shared helpers for the project's targets.
include(${CMAKE_CURRENT_LIST_DIR}/layers.cmake)

function(vrl_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wno-missing-field-initializers)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${target} PRIVATE -Wshadow=local)
  endif()
  if(VRL_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()

# vrl_library(NAME [SOURCES_GLOB_DIR dir] LINKS ...): a static library of every .cpp in the
# calling folder (or in the given folder), with the project root as include root.
function(vrl_library name)
  cmake_parse_arguments(ARG "" "DIR" "LINKS;EXCLUDE" ${ARGN})
  if(NOT ARG_DIR)
    set(ARG_DIR ${CMAKE_CURRENT_SOURCE_DIR})
  endif()
  # A library links only libraries of the layers below its own (cmake/layers.cmake).
  file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR} ${ARG_DIR})
  set_property(GLOBAL PROPERTY VRL_LIBRARY_FOLDER_${name} ${folder})
  foreach(link IN LISTS ARG_LINKS)
    if(NOT link MATCHES "^vrl_")
      continue()
    endif()
    get_property(to GLOBAL PROPERTY VRL_LIBRARY_FOLDER_${link})
    if(NOT to)
      message(FATAL_ERROR "${name} links ${link}, which is not a library of a lower layer")
    endif()
    vrl_layer_allows("${folder}" "${to}" ok)
    if(NOT ok)
      message(FATAL_ERROR "${name} (${folder}) links ${link} (${to}) against the layer order")
    endif()
  endforeach()
  file(GLOB srcs CONFIGURE_DEPENDS ${ARG_DIR}/*.cpp)
  foreach(ex ${ARG_EXCLUDE})
    list(FILTER srcs EXCLUDE REGEX "${ex}")
  endforeach()
  if(srcs)
    add_library(${name} STATIC ${srcs})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${ARG_LINKS} Threads::Threads)
    vrl_warnings(${name})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${ARG_LINKS} Threads::Threads)
  endif()
endfunction()

# vrl_test(NAME LINKS ... [LABELS tsan] [NEEDS vorlane ...] [ENVIRONMENT VAR=VALUE ...]): one GoogleTest
# executable of every .cpp in the calling folder.
function(vrl_test name)
  cmake_parse_arguments(ARG "" "" "LINKS;LABELS;NEEDS;ENVIRONMENT" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT srcs)
    return()
  endif()
  add_executable(${name} ${srcs})
  target_link_libraries(${name} PRIVATE ${ARG_LINKS} GTest::gtest_main GTest::gmock Threads::Threads)
  target_compile_definitions(${name} PRIVATE
    VRL_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    VRL_BINARY_DIR="${PROJECT_BINARY_DIR}"
    VRL_MIDI_DIR="${PROJECT_SOURCE_DIR}/tests/data/midi"
    VRL_BIN_DIR="${PROJECT_BINARY_DIR}/bin")
  # NEEDS: programs the tests start (built first; their folder is VRL_BIN_DIR)
  foreach(_exe ${ARG_NEEDS})
    if(TARGET ${_exe})
      add_dependencies(${name} ${_exe})
    endif()
  endforeach()
  vrl_warnings(${name})
  set(_props)
  if(ARG_LABELS)
    list(APPEND _props LABELS "${ARG_LABELS}")
  endif()
  if(ARG_ENVIRONMENT)
    list(APPEND _props ENVIRONMENT "${ARG_ENVIRONMENT}")
  endif()
  if(_props)
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES ${_props})
  else()
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60)
  endif()
  # The whole executable in shuffled order, so that no test leans on what an earlier one left
  # (label "shuffled", the test preset of that name; GTEST_RANDOM_SEED picks the order, and a
  # failure's output lists the order up to it).
  add_test(NAME ${name}.shuffled COMMAND ${name} --gtest_shuffle)
  set_tests_properties(${name}.shuffled PROPERTIES LABELS shuffled TIMEOUT 900)
  if(ARG_ENVIRONMENT)
    set_tests_properties(${name}.shuffled PROPERTIES ENVIRONMENT "${ARG_ENVIRONMENT}")
  endif()
endfunction()

# The layer and include-loop checks run with every build: a wrong-way include or a new loop fails it.
function(vrl_check_layers)
  set(globs)
  foreach(level IN LISTS VRL_LAYERS VRL_DRIVER_LAYERS)
    string(REPLACE " " ";" members "${level}")
    foreach(folder IN LISTS members)
      list(APPEND globs ${PROJECT_SOURCE_DIR}/${folder}/*.h ${PROJECT_SOURCE_DIR}/${folder}/*.cpp)
    endforeach()
  endforeach()
  file(GLOB sources CONFIGURE_DEPENDS ${globs})
  set(stamp ${PROJECT_BINARY_DIR}/layers.checked)
  add_custom_command(OUTPUT ${stamp}
                     COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${PROJECT_SOURCE_DIR}
                             -P ${PROJECT_SOURCE_DIR}/cmake/check_layers.cmake
                     COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${PROJECT_SOURCE_DIR} "-DPENDING=${VRL_CYCLES_PENDING}"
                             -P ${PROJECT_SOURCE_DIR}/cmake/check_cycles.cmake
                     COMMAND ${CMAKE_COMMAND} -E touch ${stamp}
                     DEPENDS ${sources} ${PROJECT_SOURCE_DIR}/cmake/check_layers.cmake
                             ${PROJECT_SOURCE_DIR}/cmake/check_cycles.cmake
                             ${PROJECT_SOURCE_DIR}/cmake/layers.cmake
                     COMMENT "Checking the includes against the layer order and for loops"
                     VERBATIM)
  add_custom_target(vrl_layers ALL DEPENDS ${stamp})
endfunction()
