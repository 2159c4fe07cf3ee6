; The PATH entry for the programs' folder, in place of CPack's AddToPath and
; un.RemoveFromPath. The PATH is read from the registry, not from the
; installer's environment: that was inherited before the earlier install
; was removed, and still holds its entry. The install records whether it
; added the entry and whether it created the value, and the uninstall
; removes that entry alone, and the value too when it created it and
; nothing else is left in it. A PATH longer than NSIS's strings hold is
; left as it is, and the installer says so and ends with exit status 3.
!define /math PATH_MAX_LENGTH ${NSIS_MAX_STRLEN} - 1
Var PATH_ENTRY_ADDED
Var PATH_VALUE_CREATED

!macro PathFunctions UN
; The PATH in $R9, and in $R8 "ok", "none" where there is no such value, or
; "long" where it is longer than ${PATH_MAX_LENGTH} characters.
Function ${UN}ReadPath
  ClearErrors
  ${If} $ADD_TO_PATH_ALL_USERS == "1"
    ReadRegStr $R9 ${NT_all_env} "PATH"
  ${Else}
    ReadRegStr $R9 ${NT_current_env} "PATH"
  ${EndIf}
  StrCpy $R8 "ok"
  ${IfNot} ${Errors}
    Return
  ${EndIf}
  StrCpy $R8 "none"
  StrCpy $R7 0
  ${Do}
    ${If} $ADD_TO_PATH_ALL_USERS == "1"
      EnumRegValue $R6 ${NT_all_env} $R7
    ${Else}
      EnumRegValue $R6 ${NT_current_env} $R7
    ${EndIf}
    ${IfThen} $R6 == "PATH" ${|} StrCpy $R8 "long" ${|}
    IntOp $R7 $R7 + 1
  ${LoopUntil} $R6 == ""
FunctionEnd

Function ${UN}WritePath
  ${If} $ADD_TO_PATH_ALL_USERS == "1"
    WriteRegExpandStr ${NT_all_env} "PATH" $R9
  ${Else}
    WriteRegExpandStr ${NT_current_env} "PATH" $R9
  ${EndIf}
  SendMessage ${HWND_BROADCAST} ${WM_WININICHANGE} 0 "STR:Environment" /TIMEOUT=5000
FunctionEnd

; The PATH in $R9 without the entries for the folder in $0 (with or without
; a final backslash) in $R5, each other entry as it was; $R4 is 1 where
; there was one.
Function ${UN}PathWithout
  StrCpy $R5 ""
  StrCpy $R4 0
  StrCpy $R3 $R9
  StrCpy $R1 0
  ${Do}
    StrCpy $R7 0
    ${Do}
      StrCpy $R6 $R3 1 $R7
      ${If} $R6 == ";"
      ${OrIf} $R6 == ""
        ${ExitDo}
      ${EndIf}
      IntOp $R7 $R7 + 1
    ${Loop}
    StrCpy $R2 $R3 $R7
    IntOp $R7 $R7 + 1
    StrCpy $R3 $R3 "" $R7
    ${If} $R2 == $0
    ${OrIf} $R2 == "$0\"
      StrCpy $R4 1
    ${ElseIf} $R1 == 1
      StrCpy $R5 "$R5;$R2"
    ${Else}
      StrCpy $R5 $R2
      StrCpy $R1 1
    ${EndIf}
  ${LoopUntil} $R6 == ""
FunctionEnd

Function ${UN}PathTooLong
  StrCpy $1 "The PATH is longer than the ${PATH_MAX_LENGTH} characters this installer can change: $0 was not $1 it."
  DetailPrint $1
  MessageBox MB_OK|MB_ICONEXCLAMATION $1 /SD IDOK
  SetErrorLevel 3
FunctionEnd
!macroend
!insertmacro PathFunctions ""
!insertmacro PathFunctions "un."

; AddToPath FOLDER: puts FOLDER on the PATH, unless it is there already.
Function AddToPath
  Exch $0
  Push $1
  Call ReadPath
  ${If} $R8 == "long"
    StrCpy $1 "added to"
    Call PathTooLong
  ${Else}
    Call PathWithout
    ${If} $R4 == 0
      StrLen $R7 $R9
      StrLen $R6 $0
      IntOp $R7 $R7 + $R6
      ${If} $R9 != ""
        StrCpy $R6 $R9 1 -1
        ${IfThen} $R6 != ";" ${|} StrCpy $R9 "$R9;" ${|}
        IntOp $R7 $R7 + 1
      ${EndIf}
      ${If} $R7 > ${PATH_MAX_LENGTH}
        StrCpy $1 "added to"
        Call PathTooLong
      ${Else}
        StrCpy $R9 "$R9$0"
        Call WritePath
        Push "PathEntryAdded"
        Push 1
        Call ConditionalAddToRegistry
        ${If} $R8 == "none"
          Push "PathValueCreated"
          Push 1
          Call ConditionalAddToRegistry
        ${EndIf}
      ${EndIf}
    ${EndIf}
  ${EndIf}
  Pop $1
  Pop $0
FunctionEnd

; un.RemoveFromPath FOLDER: takes FOLDER off the PATH where the install put
; it there.
Function un.RemoveFromPath
  Exch $0
  Push $1
  ${If} $PATH_ENTRY_ADDED == 1
    Call un.ReadPath
    ${If} $R8 == "long"
      StrCpy $1 "removed from"
      Call un.PathTooLong
    ${ElseIf} $R8 == "ok"
      Call un.PathWithout
      ${If} $R5 == ""
      ${AndIf} $PATH_VALUE_CREATED == 1
        ${If} $ADD_TO_PATH_ALL_USERS == "1"
          DeleteRegValue ${NT_all_env} "PATH"
        ${Else}
          DeleteRegValue ${NT_current_env} "PATH"
        ${EndIf}
      ${ElseIf} $R4 == 1
        StrCpy $R9 $R5
        Call un.WritePath
      ${EndIf}
    ${EndIf}
  ${EndIf}
  Pop $1
  Pop $0
FunctionEnd
