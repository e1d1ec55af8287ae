# The kinds of target. The build tree has the layout of the installed one: bin/, lib/ and lib/plugins/.

set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bin)
set(CMAKE_LIBRARY_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/lib)
set(CMAKE_BUILD_RPATH_USE_ORIGIN ON)
set(CMAKE_INSTALL_RPATH "$ORIGIN;$ORIGIN/..;$ORIGIN/../lib")
# RPATH rather than RUNPATH: a plug-in in any folder then finds the libraries through the server that loads it.
add_link_options(LINKER:--disable-new-dtags)

add_library(tvgate-headers INTERFACE)
target_include_directories(tvgate-headers INTERFACE ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(tvgate-headers INTERFACE fmt::fmt nlohmann_json::nlohmann_json Threads::Threads)

# One precompiled header for all: the JSON library is most of what any file has to parse.
file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/precompiled.cpp CONTENT "")
add_library(tvgate-precompiled OBJECT ${PROJECT_BINARY_DIR}/precompiled.cpp)
target_link_libraries(tvgate-precompiled PRIVATE tvgate-headers)
target_precompile_headers(tvgate-precompiled PRIVATE <chrono> <functional> <fmt/format.h> <nlohmann/json.hpp>)

# tvgate_library(NAME SOURCES ... [PUBLIC library ...] [PRIVATE library ...])
function(tvgate_library name)
    cmake_parse_arguments(arg "" "" "SOURCES;PUBLIC;PRIVATE" ${ARGN})
    add_library(${name} SHARED ${arg_SOURCES})
    target_link_libraries(${name} PUBLIC tvgate-headers ${arg_PUBLIC} PRIVATE ${arg_PRIVATE})
    target_precompile_headers(${name} REUSE_FROM tvgate-precompiled)
    install(TARGETS ${name} LIBRARY DESTINATION lib)
endfunction()

# tvgate_plugin(NAME SOURCE ...): lib/plugins/libNAME.so, which exports its two entry points and nothing else.
function(tvgate_plugin name)
    add_library(${name} MODULE ${ARGN})
    target_link_libraries(${name} PRIVATE plugin-kit)
    target_precompile_headers(${name} REUSE_FROM tvgate-precompiled)
    target_link_options(${name} PRIVATE LINKER:--version-script=${PROJECT_SOURCE_DIR}/cmake/plugin.map)
    set_target_properties(${name} PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/lib/plugins)
    install(TARGETS ${name} LIBRARY DESTINATION lib/plugins)
    set_property(GLOBAL APPEND PROPERTY tvgate_plugins ${name})
endfunction()
