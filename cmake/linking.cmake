# How the programs are linked and hardened on POSIX systems: at run time they
# need the C library alone, and libraries the link names but nothing uses are
# dropped (the C++ driver names libstdc++ and libm on every link).
if(WIN32)
  return()
endif()

option(WORDCHECK_HARDENING
  "Stack protector, _FORTIFY_SOURCE=2 when optimizing, PIE and -z relro -z now" ON)
option(WORDCHECK_STATIC_PIE "Link fully static, position-independent programs (-static-pie)" OFF)

add_link_options(LINKER:--as-needed)

if(WORDCHECK_HARDENING)
  add_compile_options(-fstack-protector-strong)
  # A package build's own flags may bring _FORTIFY_SOURCE, perhaps another
  # level: those win. The -U keeps a compiler's built-in level from warning.
  if(NOT "${CMAKE_C_FLAGS} ${CMAKE_CXX_FLAGS}" MATCHES "_FORTIFY_SOURCE")
    add_compile_options("$<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:-U_FORTIFY_SOURCE;-D_FORTIFY_SOURCE=2>")
  endif()
  add_link_options(LINKER:-z,relro,-z,now)
endif()

if(WORDCHECK_STATIC_PIE)
  # Without check_pie_supported CMake adds no -pie, which after -static-pie
  # would make the link dynamic again.
  set(CMAKE_POSITION_INDEPENDENT_CODE ON)
  add_link_options(-static-pie)
elseif(WORDCHECK_HARDENING)
  set(CMAKE_POSITION_INDEPENDENT_CODE ON)
  include(CheckPIESupported)
  check_pie_supported()
endif()
