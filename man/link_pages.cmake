# cmake -DINPUT=HTML -DOUTPUT=HTML -DPAGES=NAME.SECTION,... -P link_pages.cmake
# Makes each reference to one of PAGES in mandoc's HTML a link to that
# page's HTML file beside it: mandoc links none in man(7) pages.
file(READ ${INPUT} html)
string(REPLACE "," ";" pages "${PAGES}")
foreach(page IN LISTS pages)
  string(REGEX MATCH "^(.+)\\.([0-9])$" matched ${page})
  set(reference "<b>${CMAKE_MATCH_1}</b>(${CMAKE_MATCH_2})")
  string(REPLACE "${reference}" "<a class=\"Xr\" href=\"${page}.html\">${reference}</a>" html "${html}")
endforeach()
file(WRITE ${OUTPUT} "${html}")
