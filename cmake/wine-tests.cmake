# With WORDCHECK_TEST_WINDOWS_PROGRAMS set, the black-box tests run the
# Windows programs in that folder under wine64, through a launcher script.
set(WORDCHECK_TEST_WINDOWS_PROGRAMS "" CACHE PATH
    "Folder of wordcheck.exe and linecheck.exe for the black-box tests to run under wine64")
if(NOT WORDCHECK_TEST_WINDOWS_PROGRAMS)
  return()
endif()

foreach(program wordcheck.exe linecheck.exe)
  if(NOT EXISTS ${WORDCHECK_TEST_WINDOWS_PROGRAMS}/${program})
    message(FATAL_ERROR "No ${program} in ${WORDCHECK_TEST_WINDOWS_PROGRAMS}: "
                        "build the Windows programs first (cmake --workflow --preset mingw)")
  endif()
endforeach()
find_program(WORDCHECK_WINE64 wine64 PATHS /usr/lib/wine REQUIRED)
find_program(WORDCHECK_WINESERVER wineserver PATHS /usr/lib/wine REQUIRED)
set(wine_prefix ${CMAKE_CURRENT_BINARY_DIR}/wineprefix)
set(wine_launcher ${CMAKE_CURRENT_BINARY_DIR}/wine)
configure_file(${CMAKE_CURRENT_LIST_DIR}/wine-launcher.in ${wine_launcher} @ONLY
               FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE
                                GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

target_compile_definitions(child_process PRIVATE CHILD_LAUNCHER="${wine_launcher}")
target_compile_definitions(child_process PUBLIC CHILD_WINDOWS_PROGRAMS)
set(wordcheck_under_test ${WORDCHECK_TEST_WINDOWS_PROGRAMS}/wordcheck.exe)
set(linecheck_under_test ${WORDCHECK_TEST_WINDOWS_PROGRAMS}/linecheck.exe)

add_test(NAME wine_start COMMAND ${wine_launcher} --start)
add_test(NAME wine_stop COMMAND ${wine_launcher} --stop)
set_tests_properties(wine_start PROPERTIES FIXTURES_SETUP wine)
set_tests_properties(wine_stop PROPERTIES FIXTURES_CLEANUP wine)
set(black_box_properties PROPERTIES FIXTURES_REQUIRED wine)
