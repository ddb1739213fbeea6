# How the libraries stack (each depends only on those below it; a header of a library that is not
# a dependency is not on the include path, so a wrong include fails to compile):
#   app                  the program: command line, storyboard scenes, wiring of the factories
#   launch (frame/launch) the application delegate and launch; reaches later screens only through
#                         interfaces that app registers
#   browse, playback, ads, download_screens   the screens
#   frame                the screen base: base screen, menu, shared widgets and image helpers
#   download             the download engine (no screens)
#   core                 models, API client, database, property lists
#   platform_*           what the phone's frameworks would give
#
# tavex_library(NAME [PREFIX dir] DEPS ...): one library from every .cpp in the calling folder.
# Its headers are reached as "PREFIX/File.h" (PREFIX defaults to the folder's path under src/,
# e.g. "platform/foundation"), through a generated include root that holds only this folder's
# headers. EXCLUDE names sources of the folder that belong to no library (a program's main).
function(tavex_library name)
  cmake_parse_arguments(ARG "" "PREFIX" "DEPS;EXCLUDE" ${ARGN})
  if(NOT ARG_PREFIX)
    file(RELATIVE_PATH ARG_PREFIX ${PROJECT_SOURCE_DIR}/src ${CMAKE_CURRENT_SOURCE_DIR})
  endif()
  set(_root ${PROJECT_BINARY_DIR}/include/${name})
  file(REMOVE_RECURSE ${_root})
  file(MAKE_DIRECTORY ${_root}/${ARG_PREFIX})
  file(GLOB _headers CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  foreach(_h ${_headers})
    get_filename_component(_n ${_h} NAME)
    file(CREATE_LINK ${_h} ${_root}/${ARG_PREFIX}/${_n} SYMBOLIC)
  endforeach()

  file(GLOB _srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
  foreach(_x ${ARG_EXCLUDE})
    list(REMOVE_ITEM _srcs ${CMAKE_CURRENT_SOURCE_DIR}/${_x})
  endforeach()
  if(_srcs)
    add_library(${name} STATIC ${_srcs})
    target_include_directories(${name} PUBLIC ${_root})
    target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${_root})
    target_link_libraries(${name} INTERFACE ${ARG_DEPS})
  endif()
endfunction()

# tavex_test(NAME LIBS ...): one GoogleTest program from every .cpp in the calling folder. It sees
# the headers of the libraries it links and the shared test helpers under tests/.
function(tavex_test name)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  file(GLOB _srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT _srcs)
    return()
  endif()
  add_executable(${name} ${_srcs})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} testsupport GTest::gtest GTest::gmock)
  include(GoogleTest)
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
    PROPERTIES TIMEOUT 300 ENVIRONMENT "TAVEX_SOURCE_DIR=${PROJECT_SOURCE_DIR}")
endfunction()

# Adds every direct sub-folder of the calling folder that has a CMakeLists.txt.
function(tavex_add_subdirs)
  file(GLOB _children LIST_DIRECTORIES true ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT _children)
  foreach(_child ${_children})
    if(IS_DIRECTORY ${_child} AND EXISTS ${_child}/CMakeLists.txt)
      add_subdirectory(${_child})
    endif()
  endforeach()
endfunction()
