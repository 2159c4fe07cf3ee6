# What every target of this project is built with, carried by one INTERFACE
# target that each target links privately. Each piece sits behind
# $<BUILD_INTERFACE:...>, so none reaches a consumer of an installed
# library. The names are the project's own, so that a project that brings
# this one in keeps its own.
add_library(wordcheck_build_settings INTERFACE)
target_include_directories(wordcheck_build_settings INTERFACE $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}>)
target_compile_options(wordcheck_build_settings INTERFACE
  $<BUILD_INTERFACE:-Wall;-Wextra;-Wpedantic;-Wshadow;-Wconversion;-Wsign-conversion>)
if(WORDCHECK_WARNINGS_AS_ERRORS)
  target_compile_options(wordcheck_build_settings INTERFACE $<BUILD_INTERFACE:-Werror>)
endif()
if(NOT WORDCHECK_VECTOR_CODE)
  target_compile_definitions(wordcheck_build_settings INTERFACE $<BUILD_INTERFACE:WORDCHECK_SCALAR_ONLY>)
endif()
if(WORDCHECK_SANITIZE)
  target_compile_options(wordcheck_build_settings INTERFACE
    $<BUILD_INTERFACE:-fsanitize=${WORDCHECK_SANITIZE};-fno-sanitize-recover=all;-fno-omit-frame-pointer>)
  target_link_options(wordcheck_build_settings INTERFACE $<BUILD_INTERFACE:-fsanitize=${WORDCHECK_SANITIZE}>)
endif()

# What the programs alone are linked with.
add_library(wordcheck_program_settings INTERFACE)

# A test, benchmark or fuzz program, never installed: its file is NAME, which
# CI and the documents run, and its target NAME with the project's prefix
# (NAME itself when it has the prefix already).
function(wordcheck_add_executable name)
  set(target ${name})
  if(NOT name MATCHES "^wordcheck_")
    set(target wordcheck_${name})
  endif()
  add_executable(${target} ${ARGN})
  set_target_properties(${target} PROPERTIES OUTPUT_NAME ${name})
endfunction()

# How the programs are linked and hardened on POSIX systems: at run time they
# need the C library alone, and libraries the link names but nothing uses are
# dropped (the C++ driver names libstdc++ and libm on every link).
if(WIN32)
  # Without this the linker stamps the time of the link into each program and
  # DLL, and two builds of one source differ.
  target_link_options(wordcheck_build_settings INTERFACE $<BUILD_INTERFACE:LINKER:--no-insert-timestamp>)
  # 32-bit programs are large-address-aware: where the system offers more
  # than 2 GiB (64-bit Windows, wine), the memory for a word or line may lie
  # above it. Every size here is a size_t, and no pointer is taken as signed.
  if(CMAKE_SIZEOF_VOID_P EQUAL 4)
    target_link_options(wordcheck_program_settings INTERFACE LINKER:--large-address-aware)
  endif()
  return()
endif()

option(WORDCHECK_HARDENING
  "Stack protector, _FORTIFY_SOURCE=2 when optimizing, PIE and -z relro -z now" ON)
option(WORDCHECK_STATIC_PIE "Link fully static, position-independent programs (-static-pie)" OFF)

target_link_options(wordcheck_build_settings INTERFACE $<BUILD_INTERFACE:LINKER:--as-needed>)
# 64-bit division on 32-bit systems comes from the compiler's helper library:
# its static one, so that the C library is all a program needs.
target_link_options(wordcheck_program_settings INTERFACE -static-libgcc)

# 64-bit file offsets on 32-bit systems too, whatever a distribution's flags
# say: standard input or output may be a file over 2 GiB.
target_compile_definitions(wordcheck_build_settings INTERFACE $<BUILD_INTERFACE:_FILE_OFFSET_BITS=64>)

if(WORDCHECK_HARDENING)
  target_compile_options(wordcheck_build_settings INTERFACE $<BUILD_INTERFACE:-fstack-protector-strong>)
  # A package build's own flags may bring _FORTIFY_SOURCE, perhaps another
  # level: those win. The -U keeps a compiler's built-in level from warning.
  if(NOT "${CMAKE_C_FLAGS} ${CMAKE_CXX_FLAGS}" MATCHES "_FORTIFY_SOURCE")
    target_compile_options(wordcheck_build_settings INTERFACE
      "$<BUILD_INTERFACE:$<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:-U_FORTIFY_SOURCE;-D_FORTIFY_SOURCE=2>>")
  endif()
  target_link_options(wordcheck_build_settings INTERFACE $<BUILD_INTERFACE:LINKER:-z,relro,-z,now>)
endif()

# Position-independent code is a property each target starts with; a static
# link is asked for only where a program is linked.
if(WORDCHECK_STATIC_PIE)
  # Without check_pie_supported CMake adds no -pie, which after -static-pie
  # would make the link dynamic again.
  set(CMAKE_POSITION_INDEPENDENT_CODE ON)
  target_link_options(wordcheck_build_settings INTERFACE
    "$<BUILD_INTERFACE:$<$<STREQUAL:$<TARGET_PROPERTY:TYPE>,EXECUTABLE>:-static-pie>>")
elseif(WORDCHECK_HARDENING)
  set(CMAKE_POSITION_INDEPENDENT_CODE ON)
  include(CheckPIESupported)
  check_pie_supported()
endif()
