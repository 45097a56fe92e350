# Screen modules: each screen feature is a static QML module "Varnel.<Feature>" in its own folder
# src/ui/<feature>/, made by one call in that folder's CMakeLists.txt:
#
#   varnel_add_screen_module(Dashboard PAGES dashboard=DashboardView.qml)
#
# Every *.qml and *.cpp/*.h file of the folder belongs to the module (QML singletons are listed with
# SINGLETONS File.qml; further libraries with DEPS). PAGES maps destinations of the home shell (page
# labels: dashboard, proxies, profiles, account, requests, connections, resources, logs, tools, and the
# first-screen wrappers signInShell and announcementGate) to the module's page files. After every
# folder under src/ui is added, varnel_finish_screen_modules() generates the target varnel_screens:
# registerScreens() imports each module's plugin and fills the shell's page table. main, the screen
# harness and the screenshot tool link varnel_screens, so a new module needs no edit anywhere else.
# TEST_ONLY modules (fixtures of the screen tests) are left out of varnel_screens; the harness links
# them itself.

function(varnel_add_screen_module feature)
  cmake_parse_arguments(ARG "TEST_ONLY" "" "PAGES;DEPS;SINGLETONS" ${ARGN})
  string(TOLOWER ${feature} _lower)
  set(_target varnel_screen_${_lower})
  file(GLOB _qml RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.qml
       ${CMAKE_CURRENT_SOURCE_DIR}/*.js)
  list(SORT _qml)
  file(GLOB _cpp RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp
       ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  list(SORT _cpp)
  foreach(_singleton ${ARG_SINGLETONS})
    set_source_files_properties(${_singleton} PROPERTIES QT_QML_SINGLETON_TYPE TRUE)
  endforeach()
  set(_sources)
  if(_cpp)
    set(_sources SOURCES ${_cpp})
  endif()
  qt_add_library(${_target} STATIC)
  qt_add_qml_module(${_target}
    URI Varnel.${feature}
    VERSION 1.0
    RESOURCE_PREFIX /qt/qml
    OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/qml/Varnel/${feature}
    QML_FILES ${_qml}
    ${_sources}
    IMPORTS QtQuick Varnel.App Varnel.Components)
  target_include_directories(${_target} PUBLIC ${CMAKE_SOURCE_DIR}/src)
  target_link_libraries(${_target} PUBLIC varnel_app_qml varnel_components ${ARG_DEPS} Qt6::Quick Qt6::Qml)
  target_compile_options(${_target} PRIVATE ${VARNEL_WARNINGS})
  # On the shared precompiled header like the libraries (a batch compiled about 40% faster with it).
  # A module without a moc keyword in its headers gets an empty mocs_compilation.cpp, which would only
  # pay the header's cost (seconds of template instantiation), so that unit goes without it.
  varnel_shared_pch(_pch)
  target_precompile_headers(${_target} REUSE_FROM ${_pch})
  set(_moc_headers OFF)
  foreach(_file ${_cpp})
    if(_file MATCHES "\\.h$")
      file(STRINGS ${CMAKE_CURRENT_SOURCE_DIR}/${_file} _hits REGEX "Q_OBJECT|Q_GADGET|Q_NAMESPACE")
      if(_hits)
        set(_moc_headers ON)
      endif()
    endif()
  endforeach()
  if(NOT _moc_headers)
    set_source_files_properties(${CMAKE_CURRENT_BINARY_DIR}/${_target}_autogen/mocs_compilation.cpp
                                TARGET_DIRECTORY ${_target} PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
  endif()
  varnel_unity(${_target} SCAN_USING)
  set(_entries)
  foreach(_page ${ARG_PAGES})
    string(REPLACE "=" ";" _pair ${_page})
    list(GET _pair 0 _label)
    list(GET _pair 1 _file)
    if(NOT EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${_file})
      message(FATAL_ERROR "varnel_add_screen_module(${feature}): ${_file} of page ${_label} does not exist")
    endif()
    list(APPEND _entries "${_label}=qrc:/qt/qml/Varnel/${feature}/${_file}")
  endforeach()
  set(VARNEL_SCREEN_PAGES_${feature} "${_entries}" CACHE INTERNAL "")
  if(NOT ARG_TEST_ONLY)
    set_property(GLOBAL APPEND PROPERTY VARNEL_SCREEN_MODULES ${feature})
  endif()
endfunction()

# The C++ lines that import one module's plugin and register its pages (used by the generator below
# and by the screen harness for TEST_ONLY modules).
function(varnel_screen_registration feature out_imports out_pages)
  set(_imports "Q_IMPORT_QML_PLUGIN(Varnel_${feature}Plugin)\n")
  set(_pages "")
  foreach(_entry ${VARNEL_SCREEN_PAGES_${feature}})
    string(REPLACE "=" ";" _pair ${_entry})
    list(GET _pair 0 _label)
    list(GET _pair 1 _url)
    string(APPEND _pages "    ui::registerScreenPage(QStringLiteral(\"${_label}\"), QStringLiteral(\"${_url}\"));\n")
  endforeach()
  set(${out_imports} "${_imports}" PARENT_SCOPE)
  set(${out_pages} "${_pages}" PARENT_SCOPE)
endfunction()

function(varnel_finish_screen_modules)
  get_property(_modules GLOBAL PROPERTY VARNEL_SCREEN_MODULES)
  set(_imports "")
  set(_pages "")
  set(_libs)
  foreach(_feature ${_modules})
    varnel_screen_registration(${_feature} _i _p)
    string(APPEND _imports "${_i}")
    string(APPEND _pages "${_p}")
    string(TOLOWER ${_feature} _lower)
    list(APPEND _libs varnel_screen_${_lower} varnel_screen_${_lower}plugin)
  endforeach()
  set(_file ${CMAKE_BINARY_DIR}/generated/screens/register_screens.cpp)
  string(CONCAT _text "// Generated from the screen modules under src/ui (varnel_add_screen_module); do not edit.\n"
         "#include <QtQml/QQmlExtensionPlugin>\n\n#include \"ui/shell/screen_pages.h\"\n\n"
         "Q_IMPORT_QML_PLUGIN(Varnel_ShellPlugin)\n" "${_imports}" "\nnamespace varnel {\n\nvoid registerScreens() {\n" "${_pages}"
         "}\n\n} // namespace varnel\n")
  file(CONFIGURE OUTPUT ${_file} CONTENT "${_text}" @ONLY)
  add_library(varnel_screens STATIC ${_file})
  target_link_libraries(varnel_screens PUBLIC varnel_shell varnel_shellplugin ${_libs} Qt6::Qml)
  target_compile_options(varnel_screens PRIVATE ${VARNEL_WARNINGS})
endfunction()
