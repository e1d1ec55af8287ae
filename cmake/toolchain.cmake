# How everything is compiled, and against what.

set(TVGATE_SANITIZE "" CACHE STRING "Sanitizers to build with, as -fsanitize takes them")
option(TVGATE_WERROR "Treat warnings as errors" OFF)

set(CMAKE_CXX_STANDARD 20)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)
set(CMAKE_POSITION_INDEPENDENT_CODE ON)
set(CMAKE_EXPORT_COMPILE_COMMANDS ON)
set(CMAKE_COMPILE_WARNING_AS_ERROR ${TVGATE_WERROR})

# GCC 12 reports overlaps inside std::string's operator+ that cannot happen.
add_compile_options(-Wall -Wextra -Wpedantic -Wconversion -Wno-sign-conversion -Wnon-virtual-dtor -Wno-restrict
                    -fno-semantic-interposition -fstack-protector-strong)
add_compile_definitions(JSON_USE_IMPLICIT_CONVERSIONS=0 _GLIBCXX_ASSERTIONS)

if(TVGATE_SANITIZE)
    add_compile_options(-fsanitize=${TVGATE_SANITIZE} -fno-sanitize-recover=all -fno-omit-frame-pointer -Wno-tsan)
    add_link_options(-fsanitize=${TVGATE_SANITIZE})
else()
    add_link_options(LINKER:--no-undefined)
endif()

find_program(CCACHE ccache)
if(CCACHE)
    set(CMAKE_CXX_COMPILER_LAUNCHER ${CMAKE_COMMAND} -E env CCACHE_SLOPPINESS=pch_defines,time_macros ${CCACHE})
endif()

find_package(Boost 1.81 REQUIRED)
find_package(CURL 7.85 REQUIRED)
find_package(PostgreSQL REQUIRED)
find_package(Threads REQUIRED)
find_package(fmt REQUIRED)
find_package(nlohmann_json 3.11 REQUIRED)
find_package(spdlog REQUIRED)
