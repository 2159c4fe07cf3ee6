# find_package(wordcheck CONFIG): wordcheck::wordcheck, the shared library,
# and wordcheck::wordcheck_static.
include(${CMAKE_CURRENT_LIST_DIR}/wordcheck-targets.cmake)
