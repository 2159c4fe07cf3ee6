# What a Windows build adds for a release: version information in each
# program and the DLL, README and LICENSE as text files Windows opens, and
# the zip and NSIS installer that cpack makes from the install
# (CONTRIBUTING.md, "A Windows release").
set(CPACK_PACKAGE_VENDOR ${PROJECT_NAME})
file(STRINGS ${PROJECT_SOURCE_DIR}/LICENSE copyright REGEX "^Copyright" LIMIT_COUNT 1)
if(CMAKE_SIZEOF_VOID_P EQUAL 8)
  set(architecture x86-64)
else()
  set(architecture i686)
endif()

# Each program's description is set in its folder.
set_property(TARGET libwordcheck PROPERTY WORDCHECK_DESCRIPTION "The K/A rule as a C library")
foreach(target ${WORDCHECK_PROGRAMS} libwordcheck)
  get_target_property(description ${target} WORDCHECK_DESCRIPTION)
  get_target_property(type ${target} TYPE)
  if(type STREQUAL EXECUTABLE)
    set(file_type VFT_APP)
  else()
    set(file_type VFT_DLL)
  endif()
  configure_file(${PROJECT_SOURCE_DIR}/cmake/version.rc.in ${PROJECT_BINARY_DIR}/version/${target}.rc.in @ONLY)
  # The file's name comes from the target, once it is known.
  file(GENERATE OUTPUT ${PROJECT_BINARY_DIR}/version/${target}.rc
       INPUT ${PROJECT_BINARY_DIR}/version/${target}.rc.in)
  target_sources(${target} PRIVATE ${PROJECT_BINARY_DIR}/version/${target}.rc)
endforeach()

# The README for Windows users, with CR LF line ends, as Notepad and type
# show them.
configure_file(${PROJECT_SOURCE_DIR}/cmake/README-windows.txt.in ${PROJECT_BINARY_DIR}/README.txt
               @ONLY NEWLINE_STYLE CRLF)
install(FILES ${PROJECT_BINARY_DIR}/README.txt DESTINATION .)
install(FILES LICENSE DESTINATION . RENAME LICENSE.txt)

# The installer's and the uninstaller's change to the PATH, which each
# carries inside and runs from its temporary folder; it is not installed.
add_executable(path_entry installer/path_entry.c)
target_link_libraries(path_entry PRIVATE wordcheck_build_settings)
target_link_options(path_entry PRIVATE -municode)
set(CPACK_NSIS_PATH_ENTRY_PROGRAM ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/path_entry.exe)

set(CPACK_GENERATOR ZIP NSIS)
set(CPACK_VERBATIM_VARIABLES ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_INSTALL_DIRECTORY ${PROJECT_NAME})
# One entry in Add/Remove Programs whatever the version: a newer installer
# removes the older install first.
set(CPACK_PACKAGE_INSTALL_REGISTRY_KEY ${PROJECT_NAME})
set(CPACK_NSIS_ENABLE_UNINSTALL_BEFORE_INSTALL ON)
set(CPACK_NSIS_DISPLAY_NAME "${PROJECT_NAME} (${architecture})")
set(CPACK_NSIS_PACKAGE_NAME "${PROJECT_NAME} ${PROJECT_VERSION} (${architecture})")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_NSIS_MODIFY_PATH ON)
# The Apps list shows the program's icon, its folder and its size.
set(CPACK_NSIS_INSTALLED_ICON_NAME bin\\wordcheck.exe)

# The installer is a program of the architecture it installs, so that the
# x86-64 one runs where no 32-bit Windows is. It stores no file times, so
# that two builds give the same bytes, and it carries version information.
if(architecture STREQUAL x86-64)
  set(nsis_target amd64-unicode)
  set(CPACK_NSIS_INSTALL_ROOT "$PROGRAMFILES64")
else()
  set(nsis_target x86-unicode)
  set(CPACK_NSIS_INSTALL_ROOT "$PROGRAMFILES")
endif()
# CPack's own script, with two changes. makensis takes the target only
# before anything else: set later, the installer still reads Program Files
# and the registry as a 32-bit program would, so it goes on the second line,
# after the comment that holds the byte-order mark. And the uninstaller that
# a new install runs in place of an earlier one cannot remove itself and its
# folder: the installer does, once it has ended.
set(template ${CMAKE_ROOT}/Modules/Internal/CPack/NSIS.template.in)
file(READ ${template} script)
set(run_in_place "  ExecWait '\"$0\" /S _?=$3' ;Do not copy the uninstaller to a temp file\n")
string(FIND "${script}" "${run_in_place}" at)
if(at EQUAL -1)
  message(FATAL_ERROR "${template} has changed: no line ${run_in_place}")
endif()
string(REPLACE "${run_in_place}"
       "${run_in_place}  IfErrors uninst_failed\n  Delete \"$0\"\n  RMDir \"$3\"\n  ClearErrors\n"
       script "${script}")
# And CPack's AddToPath and un.RemoveFromPath give way to our own.
set(path_functions_start "; AddToPath - Adds the given dir to the search path.")
set(path_functions_end "\nFunction un.RemoveFromPath\n")
string(FIND "${script}" "${path_functions_start}" start)
string(FIND "${script}" "${path_functions_end}" end)
if(start EQUAL -1 OR end EQUAL -1)
  message(FATAL_ERROR "${template} has changed: no AddToPath or un.RemoveFromPath")
endif()
string(SUBSTRING "${script}" ${end} -1 after)
string(FIND "${after}" "\nFunctionEnd\n" after_end)
math(EXPR after_end "${after_end} + 13")
string(SUBSTRING "${after}" ${after_end} -1 after)
string(SUBSTRING "${script}" 0 ${start} before)
file(READ ${PROJECT_SOURCE_DIR}/cmake/nsis_path.nsh path_functions)
set(script "${before}${path_functions}${after}")
string(FIND "${script}" "\n" first_line_end)
string(SUBSTRING "${script}" 0 ${first_line_end} first_line)
string(SUBSTRING "${script}" ${first_line_end} -1 rest)
file(WRITE ${PROJECT_BINARY_DIR}/nsis/NSIS.template.in "${first_line}\nTarget ${nsis_target}${rest}")
set(CPACK_MODULE_PATH ${PROJECT_BINARY_DIR}/nsis)
string(CONFIGURE [=[
  SetDateSave off
  VIProductVersion @PROJECT_VERSION@.0
  VIAddVersionKey ProductName "@PROJECT_NAME@"
  VIAddVersionKey ProductVersion "@PROJECT_VERSION@"
  VIAddVersionKey FileVersion "@PROJECT_VERSION@"
  VIAddVersionKey FileDescription "Installs @CPACK_NSIS_PACKAGE_NAME@"
  VIAddVersionKey CompanyName "@CPACK_PACKAGE_VENDOR@"
  VIAddVersionKey LegalCopyright "@copyright@"
  !include FileFunc.nsh
  !include LogicLib.nsh]=] CPACK_NSIS_DEFINES @ONLY)
# A silent install has no options page: /PATH=user on its command line puts
# the programs' folder on the user's PATH, and records that for the
# uninstaller, as the page would.
string(CONFIGURE [=[
  ${GetParameters} $R0
  ${GetOptions} $R0 "/PATH=" $R1
  ${If} $R1 == "user"
    StrCpy $DO_NOT_ADD_TO_PATH 0
    StrCpy $ADD_TO_PATH_CURRENT_USER 1
    Push "DoNotAddToPath"
    Push "$DO_NOT_ADD_TO_PATH"
    Call ConditionalAddToRegistry
    Push "AddToPathCurrentUser"
    Push "$ADD_TO_PATH_CURRENT_USER"
    Call ConditionalAddToRegistry
  ${EndIf}
  Push "InstallLocation"
  Push "$INSTDIR"
  Call ConditionalAddToRegistry
  ${GetSize} "$INSTDIR" "/S=0K" $R0 $R1 $R2
  WriteRegDWORD SHCTX "Software\Microsoft\Windows\CurrentVersion\Uninstall\@CPACK_PACKAGE_INSTALL_REGISTRY_KEY@" \
    "EstimatedSize" $R0]=] CPACK_NSIS_EXTRA_INSTALL_COMMANDS @ONLY)
# What the install did to the PATH, read before the uninstall entry goes.
# CPack's uninstaller leaves the vendor's key, empty, behind.
string(CONFIGURE [=[
  ReadRegStr $PATH_ENTRY_ADDED SHCTX \
    "Software\Microsoft\Windows\CurrentVersion\Uninstall\@CPACK_PACKAGE_INSTALL_REGISTRY_KEY@" "PathEntryAdded"
  ReadRegStr $PATH_VALUE_CREATED SHCTX \
    "Software\Microsoft\Windows\CurrentVersion\Uninstall\@CPACK_PACKAGE_INSTALL_REGISTRY_KEY@" "PathValueCreated"
  DeleteRegKey SHCTX "Software\@CPACK_PACKAGE_VENDOR@\@CPACK_PACKAGE_INSTALL_REGISTRY_KEY@"
  DeleteRegKey /ifempty SHCTX "Software\@CPACK_PACKAGE_VENDOR@"]=] CPACK_NSIS_EXTRA_UNINSTALL_COMMANDS @ONLY)
include(CPack)
