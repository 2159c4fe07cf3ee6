; The PATH entry for the programs' folder, in place of CPack's AddToPath and
; un.RemoveFromPath: installer/path_entry.c changes the value in the
; registry, carried inside the installer and the uninstaller and run from
; their temporary folder. The install records whether it added the entry
; and whether it created the value, and the uninstall removes that entry
; alone, and the value too when the install created it and nothing else is
; left in it. Where the program fails, the PATH is left as it was, its
; message is shown, and a silent install or uninstall ends with exit
; status 3.
Var PATH_ENTRY_ADDED
Var PATH_VALUE_CREATED
!define PATH_ENTRY_ADDED 10
!define PATH_ENTRY_ADDED_VALUE_CREATED 11

!macro PathFunctions UN
; RunPathEntry COMMAND FOLDER: the program's exit status in $R9.
Function ${UN}RunPathEntry
  Exch $0
  Exch
  Exch $1
  InitPluginsDir
  File "/oname=$PLUGINSDIR\path_entry.exe" "@CPACK_NSIS_PATH_ENTRY_PROGRAM@"
  StrCpy $R8 "user"
  ${IfThen} $ADD_TO_PATH_ALL_USERS == "1" ${|} StrCpy $R8 "all" ${|}
  nsExec::ExecToStack '"$PLUGINSDIR\path_entry.exe" $1 $R8 "$0"'
  Pop $R9
  Pop $R8
  ${If} $R9 != 0
  ${AndIf} $R9 != ${PATH_ENTRY_ADDED}
  ${AndIf} $R9 != ${PATH_ENTRY_ADDED_VALUE_CREATED}
    DetailPrint $R8
    MessageBox MB_OK|MB_ICONEXCLAMATION $R8 /SD IDOK
    SetErrorLevel 3
  ${EndIf}
  Pop $1
  Pop $0
FunctionEnd
!macroend
!insertmacro PathFunctions ""
!insertmacro PathFunctions "un."

; AddToPath FOLDER: puts FOLDER on the PATH, unless it is there already.
Function AddToPath
  Exch $0
  Push "add"
  Push $0
  Call RunPathEntry
  ${If} $R9 == ${PATH_ENTRY_ADDED}
  ${OrIf} $R9 == ${PATH_ENTRY_ADDED_VALUE_CREATED}
    Push "PathEntryAdded"
    Push 1
    Call ConditionalAddToRegistry
  ${EndIf}
  ${If} $R9 == ${PATH_ENTRY_ADDED_VALUE_CREATED}
    Push "PathValueCreated"
    Push 1
    Call ConditionalAddToRegistry
  ${EndIf}
  Pop $0
FunctionEnd

; un.RemoveFromPath FOLDER: takes FOLDER off the PATH where the install put
; it there.
Function un.RemoveFromPath
  Exch $0
  ${If} $PATH_ENTRY_ADDED == 1
    ${If} $PATH_VALUE_CREATED == 1
      Push "remove-created"
    ${Else}
      Push "remove"
    ${EndIf}
    Push $0
    Call un.RunPathEntry
  ${EndIf}
  Pop $0
FunctionEnd
