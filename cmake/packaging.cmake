# A Debian package of what `cmake --install` puts in place, made by CPack.
if(WIN32)
  return()
endif()

set(CPACK_PACKAGE_NAME wordcheck)
set(CPACK_PACKAGE_CONTACT "wordcheck maintainers <maintainers@users.noreply.c-seed-5ca89672.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_DESCRIPTION "\
wordcheck checks the first word of its input, linecheck its whole first
line, against a fixed rule over the letters K and A; both print where the
word first breaks it, or 0 when it obeys.")
set(CPACK_GENERATOR DEB)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
include(CPack)
