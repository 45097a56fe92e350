# Shared build rules: compiler cache, warnings, precompiled headers and the helpers every folder uses.

find_program(CCACHE_PROGRAM ccache)
if(CCACHE_PROGRAM)
  # The base dir makes hits possible from another checkout folder (CI clones afresh);
  # the sloppiness is what ccache needs to cache objects built with precompiled headers.
  # By default a miss runs the preprocessor once more to hash the source, which expands every header the
  # precompiled header stands for (about a second per unit). Depend mode hashes the dependency file the
  # compiler writes anyway, and the inode cache keeps ccache from hashing the 160 MB precompiled header
  # again for every unit: a cold build of the libraries took a sixth less CPU time.
  set(_ccache_env CCACHE_BASEDIR=${CMAKE_SOURCE_DIR} CCACHE_NOHASHDIR=true CCACHE_DEPEND=true CCACHE_INODECACHE=true
      CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime)
  set(CMAKE_CXX_COMPILER_LAUNCHER ${CMAKE_COMMAND} -E env ${_ccache_env} ${CCACHE_PROGRAM})
  set(CMAKE_C_COMPILER_LAUNCHER ${CMAKE_COMMAND} -E env ${_ccache_env} ${CCACHE_PROGRAM})
endif()

# Linking many Qt test binaries is a noticeable part of the build; lld or gold are faster than bfd.
include(CheckLinkerFlag)
check_linker_flag(CXX "-fuse-ld=lld" VARNEL_HAS_LLD)
if(VARNEL_HAS_LLD)
  add_link_options(-fuse-ld=lld)
else()
  check_linker_flag(CXX "-fuse-ld=gold" VARNEL_HAS_GOLD)
  if(VARNEL_HAS_GOLD)
    add_link_options(-fuse-ld=gold)
  endif()
endif()

set(VARNEL_WARNINGS -Wall -Wextra -Wno-unused-parameter)

# clang writes the modification time of every header into a precompiled header and refuses the header
# when a file is newer; a fresh checkout regenerates cmake_pch.hxx, so a precompiled header that ccache
# hands back from an earlier build would be refused. Without the time it is checked by content.
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  add_compile_options("SHELL:-Xclang -fno-pch-timestamp")
endif()

# Adds every folder below DIR that has a CMakeLists.txt.
function(varnel_add_subdirectories dir)
  file(GLOB children RELATIVE ${CMAKE_CURRENT_SOURCE_DIR}/${dir} CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*)
  list(SORT children)
  foreach(child ${children})
    if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/${child}/CMakeLists.txt)
      add_subdirectory(${dir}/${child})
    endif()
  endforeach()
endfunction()

# Unity batches: most of a source's compile time goes into instantiating and generating code for the
# same templates (ordered JSON, state containers, coroutines, Qt), so compiling the sources of one
# target together does that once per batch. Each batch also pays about 3 s of CPU for loading the
# precompiled header before its first line; a library's batch of six cost about 11 CPU-s more than the
# same sources in a larger batch, so batches hold sixteen sources: most targets are one or two units,
# at the price of a longer rebuild after an edit and about 1.5 GB of compiler memory for the largest
# (-DVARNEL_UNITY_BATCH=0 switches batching off). With SCAN_USING (libraries), a source with a
# namespace-scope using-directive is compiled on its own, so the directive cannot change name lookup
# in the sources after it (test sources all open with the same directives). Two sources of a batch
# must not define the same name in an anonymous namespace; name such a source in SEPARATE. Inside a
# batch every source is an included file, which makes g++ report each anonymous-namespace type used
# in a template as a header problem (-Wsubobject-linkage); no source is included twice, so that
# warning is off for batched targets.
set(VARNEL_UNITY_BATCH 16 CACHE STRING "Sources compiled together in one unity batch (0 or 1: off)")
function(varnel_unity name)
  cmake_parse_arguments(ARG "SCAN_USING" "" "SEPARATE" ${ARGN})
  if(NOT VARNEL_UNITY_BATCH GREATER 1)
    return()
  endif()
  set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${VARNEL_UNITY_BATCH})
  target_compile_options(${name} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
  get_target_property(_srcs ${name} SOURCES)
  get_target_property(_dir ${name} SOURCE_DIR)
  foreach(_src ${_srcs})
    if(NOT IS_ABSOLUTE ${_src})
      set(_src ${_dir}/${_src})
    endif()
    if(ARG_SCAN_USING AND _src MATCHES "\\.cpp$" AND EXISTS ${_src})
      file(STRINGS ${_src} _using REGEX "^using namespace ")
      if(_using)
        set_source_files_properties(${_src} TARGET_DIRECTORY ${name} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
      endif()
    endif()
  endforeach()
  foreach(_src ${ARG_SEPARATE})
    set_source_files_properties(${_src} TARGET_DIRECTORY ${name} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
  endforeach()
endfunction()

# The headers most sources pull in; precompiled once for all libraries (varnel_shared_pch below).
set(VARNEL_PCH_CORE
  <QtCore/QObject> <QtCore/QString> <QtCore/QByteArray> <QtCore/QList> <QtCore/QHash> <QtCore/QMap>
  <QtCore/QVariant> <QtCore/QDateTime> <QtCore/QTimer> <QtCore/QDebug> <QtCore/QDir> <QtCore/QFile>
  <nlohmann/json.hpp> <string> <vector> <optional> <memory> <functional> <map> <chrono>)

# One precompiled header for every library: the headers above need only Qt Core and nlohmann_json, and
# a precompiled header stays valid for a source with more Qt module definitions than it was made with,
# because none of them appears in those headers (g++ checks this; -Winvalid-pch would say otherwise).
# Made once instead of once per library; each one is ~160 MB and took 10-15 s.
function(varnel_shared_pch out)
  if(NOT TARGET varnel_pch)
    file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/varnel_pch/varnel_pch.cpp
         CONTENT "// Only carries the shared precompiled header.\n")
    add_library(varnel_pch STATIC ${CMAKE_BINARY_DIR}/varnel_pch/varnel_pch.cpp)
    target_link_libraries(varnel_pch PRIVATE Qt6::Core nlohmann_json::nlohmann_json)
    target_compile_options(varnel_pch PRIVATE ${VARNEL_WARNINGS})
    target_precompile_headers(varnel_pch PRIVATE ${VARNEL_PCH_CORE})
  endif()
  set(${out} varnel_pch PARENT_SCOPE)
endfunction()

# varnel_add_library(NAME [QT_GUI] DEPS <targets...> [SEPARATE <files...>])
# A static library of every .cpp below the calling folder (windows/ folders excepted: those are
# plain Win32 sources that only the cross-compile check builds). SEPARATE names sources (relative to
# the folder) compiled outside the unity batches, e.g. for an anonymous-namespace name they share.
function(varnel_add_library name)
  cmake_parse_arguments(ARG "" "" "DEPS;PCH;SEPARATE" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  list(FILTER srcs EXCLUDE REGEX "/windows/")
  add_library(${name} STATIC ${srcs})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  target_compile_options(${name} PRIVATE ${VARNEL_WARNINGS})
  if(ARG_PCH)
    target_precompile_headers(${name} PRIVATE ${ARG_PCH})
  else()
    varnel_shared_pch(_pch)
    target_precompile_headers(${name} REUSE_FROM ${_pch})
  endif()
  list(TRANSFORM ARG_SEPARATE PREPEND ${CMAKE_CURRENT_SOURCE_DIR}/)
  varnel_unity(${name} SCAN_USING SEPARATE ${ARG_SEPARATE})
endfunction()

# Test sources (not the libraries they test) are not optimised: they are mostly assertion macros and
# fixtures whose speed does not matter, and -O0 takes about a fifth less time than -O1 on them (and -O1
# a fifth less than -O2). The test precompiled header is made with the same level.
set(VARNEL_TEST_OPTIMIZE -O0 CACHE STRING "Optimisation flag for the sources of test binaries (empty: as the build type)")

# Every test's time limit (TIMEOUT) is multiplied by this: a build whose tests run several times
# slower than the everyday build's (the sanitizer build, scripts/sanitize.sh) gives them the room they
# need. CTest's --timeout cannot do it: it only sets a limit for tests that have none of their own.
set(VARNEL_TEST_TIMEOUT_SCALE 1 CACHE STRING "Factor (a whole number) applied to every test's TIMEOUT")
if(NOT VARNEL_TEST_TIMEOUT_SCALE MATCHES "^[1-9][0-9]*$")
  message(FATAL_ERROR "VARNEL_TEST_TIMEOUT_SCALE must be a whole number from 1, not '${VARNEL_TEST_TIMEOUT_SCALE}'")
endif()
# The tests' own waits (a wait for a condition, a task's limit, the screen rig's) stretch by the same
# factor, or a slow build fails a test at its own wait long before CTest's limit. The factor reaches
# the few sources that apply it through this header alone (rewritten only when it changes), so a
# change of it recompiles those and nothing else.
file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/generated/varnel_wait_scale.h
     CONTENT "#pragma once\n// Generated from VARNEL_TEST_TIMEOUT_SCALE.\n#define VARNEL_WAIT_SCALE ${VARNEL_TEST_TIMEOUT_SCALE}\n")

# varnel_scale_test_timeouts(): applies VARNEL_TEST_TIMEOUT_SCALE to every test of the calling
# directory once the directory has been read (tests registered after the call included). Every
# directory that registers tests calls it; varnel_add_gtest does. varnel_check_test_timeouts, at the
# end of the top-level list, names a directory with tests that does not.
function(varnel_scale_test_timeouts)
  get_property(_scheduled DIRECTORY PROPERTY VARNEL_TIMEOUTS_SCALED)
  if(NOT _scheduled)
    set_property(DIRECTORY PROPERTY VARNEL_TIMEOUTS_SCALED ON)
    cmake_language(DEFER CALL _varnel_scale_test_timeouts_now)
  endif()
endfunction()

function(_varnel_scale_test_timeouts_now)
  if(VARNEL_TEST_TIMEOUT_SCALE EQUAL 1)
    return()
  endif()
  get_property(_tests DIRECTORY PROPERTY TESTS)
  foreach(_test IN LISTS _tests)
    get_test_property(${_test} TIMEOUT _timeout)
    if(_timeout)
      math(EXPR _scaled "${_timeout} * ${VARNEL_TEST_TIMEOUT_SCALE}")
      set_tests_properties(${_test} PROPERTIES TIMEOUT ${_scaled})
    endif()
  endforeach()
endfunction()

function(varnel_check_test_timeouts dir)
  get_property(_tests DIRECTORY ${dir} PROPERTY TESTS)
  get_property(_scaled DIRECTORY ${dir} PROPERTY VARNEL_TIMEOUTS_SCALED)
  if(_tests AND NOT _scaled)
    message(FATAL_ERROR "${dir} registers tests but does not call varnel_scale_test_timeouts()")
  endif()
  get_property(_children DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(_child IN LISTS _children)
    varnel_check_test_timeouts(${_child})
  endforeach()
endfunction()

# varnel_add_gtest(NAME SOURCES <files...> LIBS <targets...> [GUI] [TIMEOUT s] [LABELS ...] [SEPARATE <files...>]
#                  [PARTS <part>=<Suite>[,<Suite>...] ...])
# SEPARATE names sources (among SOURCES) that are compiled on their own instead of in a unity batch,
# e.g. because an anonymous-namespace helper has the same name as one in another source.
# Test folders are include()d by tests/CMakeLists.txt (not add_subdirectory), so that every test
# binary has the same compile definitions and can reuse the one precompiled header; sources are
# taken relative to the calling CMakeLists.txt.
# One GoogleTest binary, registered with CTest as one entry (gtest_discover_tests would run the binary
# at build time and make an entry per test, each paying the process's start). A binary too long for
# one entry names PARTS: entry NAME_<part> runs the test suites listed (with their parameterised and
# typed instances), and NAME runs every other suite, so a suite added later runs without a change
# here; CTest runs the entries side by side. NAME_split_check lists the binary's tests under each
# entry's filter and fails unless every test runs in exactly one entry and every part runs some.
function(varnel_add_gtest name)
  # WRAPPER: a command the test binary runs under (its own arguments follow the binary).
  cmake_parse_arguments(ARG "GUI" "TIMEOUT" "SOURCES;LIBS;LABELS;SEPARATE;WRAPPER;PARTS" ${ARGN})
  set(_srcs)
  foreach(src ${ARG_SOURCES})
    if(IS_ABSOLUTE ${src})
      list(APPEND _srcs ${src})
    else()
      list(APPEND _srcs ${CMAKE_CURRENT_LIST_DIR}/${src})
    endif()
  endforeach()
  add_executable(${name} ${_srcs})
  if(ARG_GUI)
    target_link_libraries(${name} PRIVATE varnel_test_main_gui)
  else()
    target_link_libraries(${name} PRIVATE varnel_test_main)
  endif()
  target_link_libraries(${name} PRIVATE ${ARG_LIBS})
  target_compile_options(${name} PRIVATE ${VARNEL_WARNINGS} ${VARNEL_TEST_OPTIMIZE})
  target_precompile_headers(${name} REUSE_FROM varnel_test_pch)
  set(_separate)
  foreach(src ${ARG_SEPARATE})
    list(APPEND _separate ${CMAKE_CURRENT_LIST_DIR}/${src})
  endforeach()
  varnel_unity(${name} SEPARATE ${_separate})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 120)
  endif()
  varnel_scale_test_timeouts()
  # Each entry: its name and its filter (none: every test).
  set(_entries ${name})
  set(_filters)
  set(_all_patterns)
  set(_parts)
  foreach(_part IN LISTS ARG_PARTS)
    if(NOT _part MATCHES "^([a-z0-9_]+)=([A-Za-z0-9_,]+)$")
      message(FATAL_ERROR "${name}: a part is <name>=<Suite>[,<Suite>...], not '${_part}'")
    endif()
    set(_part_name ${CMAKE_MATCH_1})
    string(REPLACE "," ";" _suites "${CMAKE_MATCH_2}")
    set(_patterns)
    foreach(_suite IN LISTS _suites)
      # The suite, its typed instances (Suite/0.Test) and its parameterised ones (Prefix/Suite.Test/0).
      list(APPEND _patterns "${_suite}.*" "${_suite}/*" "*/${_suite}.*" "*/${_suite}/*")
    endforeach()
    list(JOIN _patterns ":" _filter)
    list(APPEND _entries ${name}_${_part_name})
    list(APPEND _filters "--gtest_filter=${_filter}")
    list(APPEND _all_patterns ${_patterns})
    list(APPEND _parts ${_part_name})
  endforeach()
  if(_all_patterns)
    list(JOIN _all_patterns ":" _rest)
    list(PREPEND _filters "--gtest_filter=-${_rest}")
  endif()
  # Without parts the one entry has no filter (ZIP_LISTS leaves _filter undefined).
  foreach(_entry _filter IN ZIP_LISTS _entries _filters)
    if(ARG_WRAPPER)
      add_test(NAME ${_entry} COMMAND ${ARG_WRAPPER} $<TARGET_FILE:${name}> --gtest_color=no ${_filter})
    else()
      add_test(NAME ${_entry} COMMAND ${name} --gtest_color=no ${_filter})
    endif()
    set_tests_properties(${_entry} PROPERTIES TIMEOUT ${ARG_TIMEOUT}
      ENVIRONMENT "QT_QPA_PLATFORM=offscreen;TZ=UTC;LANG=C.UTF-8;LC_ALL=C.UTF-8")
    if(ARG_LABELS)
      set_tests_properties(${_entry} PROPERTIES LABELS "${ARG_LABELS}")
    endif()
  endforeach()
  if(_parts)
    list(JOIN _entries "," _entry_list)
    list(JOIN _filters "|" _filter_list)
    add_test(NAME ${name}_split_check
             COMMAND ${CMAKE_COMMAND} -DBINARY=$<TARGET_FILE:${name}> "-DENTRIES=${_entry_list}"
                     "-DFILTERS=${_filter_list}" -P ${CMAKE_SOURCE_DIR}/cmake/check_gtest_split.cmake)
    set_tests_properties(${name}_split_check PROPERTIES TIMEOUT 60
      ENVIRONMENT "QT_QPA_PLATFORM=offscreen;TZ=UTC;LANG=C.UTF-8;LC_ALL=C.UTF-8")
  endif()
endfunction()

# AUTOMOC (on for every target through qt_standard_project_setup) costs a target without a moc
# keyword an "Automatic MOC" step and a compiled mocs_compilation.cpp that holds nothing; on a target
# with a precompiled header, that empty unit still took 6-12 s, because g++ instantiates the header's
# pending templates at the end of every unit that uses it. So AUTOMOC is switched off for every target
# below DIR whose sources are all ours (nothing generated: Qt's own QML and resource targets keep it),
# when none of them, nor the header beside each .cpp, has Q_OBJECT, Q_GADGET, Q_NAMESPACE or includes a
# moc file. The scan runs when CMake configures: a target whose first Q_OBJECT comes into an existing
# file needs `cmake build` run again (the link would miss the class's meta-object otherwise).
function(varnel_automoc_where_needed dir)
  varnel_targets_below(${dir} _targets)
  foreach(_t ${_targets})
    get_target_property(_automoc ${_t} AUTOMOC)
    get_target_property(_uri ${_t} QT_QML_MODULE_URI)
    if(NOT _automoc OR _uri)
      continue()
    endif()
    get_target_property(_srcs ${_t} SOURCES)
    get_target_property(_dir ${_t} SOURCE_DIR)
    set(_files)
    set(_ours ON)
    foreach(_src ${_srcs})
      if(_src MATCHES "\\$<")
        set(_ours OFF)
        break()
      endif()
      if(NOT IS_ABSOLUTE ${_src})
        set(_src ${_dir}/${_src})
      endif()
      get_source_file_property(_generated ${_src} TARGET_DIRECTORY ${_t} GENERATED)
      if(_generated OR NOT EXISTS ${_src})
        set(_ours OFF)
        break()
      endif()
      list(APPEND _files ${_src})
      if(_src MATCHES "^(.*)\\.(cpp|cxx|cc)$")
        foreach(_ext h hpp)
          if(EXISTS ${CMAKE_MATCH_1}.${_ext})
            list(APPEND _files ${CMAKE_MATCH_1}.${_ext})
          endif()
        endforeach()
      endif()
    endforeach()
    if(NOT _ours)
      continue()
    endif()
    set(_needs OFF)
    foreach(_file ${_files})
      if(_file MATCHES "\\.(cpp|cxx|cc|h|hpp)$")
        file(STRINGS ${_file} _hits REGEX "Q_OBJECT|Q_GADGET|Q_NAMESPACE|\\.moc\"|moc_")
        if(_hits)
          set(_needs ON)
          break()
        endif()
      endif()
    endforeach()
    if(NOT _needs)
      set_target_properties(${_t} PROPERTIES AUTOMOC OFF)
    endif()
  endforeach()
endfunction()

# Every QML module target below DIR compiles its QML to byte code only (see VARNEL_QML_TO_CPP).
function(varnel_qml_bytecode_only dir)
  varnel_targets_below(${dir} _targets)
  foreach(_t ${_targets})
    get_target_property(_uri ${_t} QT_QML_MODULE_URI)
    get_target_property(_args ${_t} QT_QMLCACHEGEN_ARGUMENTS)
    if(_uri AND NOT "--only-bytecode" IN_LIST _args)
      set_property(TARGET ${_t} APPEND PROPERTY QT_QMLCACHEGEN_ARGUMENTS --only-bytecode)
    endif()
  endforeach()
endfunction()

# Every target defined in DIR and in the folders below it.
function(varnel_targets_below dir out)
  get_property(_targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(_subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(_sub ${_subdirs})
    varnel_targets_below(${_sub} _below)
    list(APPEND _targets ${_below})
  endforeach()
  set(${out} ${_targets} PARENT_SCOPE)
endfunction()

# varnel_test_costs(<test> <seconds> ...): CTest starts the costliest tests first only once it has the
# timings of an earlier run. A fresh clone has none, so on two cores a long suite defined last ran alone
# at the end of the run. Each folder names its long tests (seconds of a run, roughly); tests of other
# folders are not visible here and are skipped.
function(varnel_test_costs)
  set(_pairs ${ARGN})
  while(_pairs)
    list(POP_FRONT _pairs _test _cost)
    if(TEST ${_test})
      set_tests_properties(${_test} PROPERTIES COST ${_cost})
    endif()
  endwhile()
endfunction()

# varnel_xvfb_run(<out> <screen>): the command that runs a test under its own X server. `xvfb-run -a`
# takes the first free display number from 99 up, and two runs started at once can both take the same
# one: the second server fails and its program meets the first one's server, which refuses it. Each
# test starts its search at a number of its own, ten apart, so tests that CTest starts together never
# race for a display.
function(varnel_xvfb_run out screen)
  get_property(_next GLOBAL PROPERTY VARNEL_XVFB_NEXT)
  if(NOT _next)
    set(_next 120)
  endif()
  math(EXPR _after "${_next} + 10")
  set_property(GLOBAL PROPERTY VARNEL_XVFB_NEXT ${_after})
  set(${out} ${XVFB_RUN} -a -n ${_next} -s "-screen 0 ${screen}" PARENT_SCOPE)
endfunction()

# The glue Qt generates for every QML module: the plugin class, the unit that imports the static plugin,
# the loader of the compiled QML and its units, and the resource units. Each is a few lines behind Qt's
# QML headers, and there are about 140 of them, so parsing those headers again for each was an eighth of
# a cold build's compile time. None of them has anything for moc or uic, but the plugin class, which
# keeps AUTOMOC. With clang all but the resource units (which include next to nothing) share one
# precompiled header of those Qt headers: clang reads only what a unit uses from it, where g++ loads
# all of it, which would cost as much as it saves.
function(varnel_qt_glue dir)
  varnel_targets_below(${dir} _targets)
  set(_glue)
  foreach(_t ${_targets})
    get_target_property(_uri ${_t} QT_QML_MODULE_URI)
    get_target_property(_init ${_t} _is_qt_plugin_init_target)
    if(_init OR _t MATCHES "_qmlcache$")
      list(APPEND _glue ${_t})
    endif()
    if(_init OR _t MATCHES "_qmlcache$" OR _t MATCHES "_resources_[0-9]+$")
      set_target_properties(${_t} PROPERTIES AUTOMOC OFF AUTOUIC OFF)
    endif()
    if(_uri)
      get_target_property(_plugin ${_t} QT_QML_MODULE_PLUGIN_TARGET)
      if(_plugin AND TARGET "${_plugin}" AND NOT _plugin STREQUAL _t)
        set_target_properties(${_plugin} PROPERTIES AUTOUIC OFF)
        list(APPEND _glue ${_plugin})
      endif()
    endif()
  endforeach()
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    return()
  endif()
  file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/varnel_glue_pch/varnel_glue_pch.cpp
       CONTENT "// Only carries the precompiled header of the QML glue.\n")
  add_library(varnel_glue_pch STATIC ${CMAKE_BINARY_DIR}/varnel_glue_pch/varnel_glue_pch.cpp)
  # Every plugin here is static, and Qt's plugin macros take their form from QT_STATICPLUGIN when the
  # header is read: a header made without it left each plugin without the symbol its import links to.
  # The other units get the same definitions, so one header fits all (nothing else in Qt's headers
  # reads them).
  target_link_libraries(varnel_glue_pch PRIVATE Qt6::Core Qt6::Qml)
  target_compile_definitions(varnel_glue_pch PRIVATE QT_PLUGIN QT_STATICPLUGIN)
  target_precompile_headers(varnel_glue_pch PRIVATE
    <QtCore/qdir.h> <QtCore/qhash.h> <QtCore/qstring.h> <QtCore/qurl.h> <QtCore/QtPlugin>
    <QtQml/qqml.h> <QtQml/qqmlprivate.h> <QtQml/qqmlextensionplugin.h> <QtQml/qqmlmoduleregistration.h>)
  foreach(_t ${_glue})
    get_target_property(_pch ${_t} PRECOMPILE_HEADERS)
    get_target_property(_reuse ${_t} PRECOMPILE_HEADERS_REUSE_FROM)
    if(NOT _pch AND NOT _reuse)
      target_compile_definitions(${_t} PRIVATE QT_PLUGIN QT_STATICPLUGIN)
      target_precompile_headers(${_t} REUSE_FROM varnel_glue_pch)
    endif()
  endforeach()
endfunction()
