; Paths in and above the installation folder, for the installer and the uninstaller, included by
; velbrina.nsi: a path's full form, the folders above it, what a path inside the folder is when
; reached through real folders only, and whether another program holds a file.

!define FILE_ATTRIBUTE_READONLY 0x1
!define FILE_ATTRIBUTE_DIRECTORY 0x10
!define FILE_ATTRIBUTE_REPARSE_POINT 0x400

!macro PathFunctions un
  ; $R0 as its full path (GetFullPathNameW: "C:\Uno\.\X." is C:\Uno\X), less a closing back
  ; slash; empty when Windows gives none.
  Function ${un}FullPath
    Push $R1
    Push $R2
    System::Call 'kernel32::GetFullPathNameW(w R0, i ${NSIS_MAX_STRLEN}, w .R1, p 0) i .R2'
    ${If} $R2 = 0
    ${OrIf} $R2 >= ${NSIS_MAX_STRLEN}
      StrCpy $R0 ""
    ${Else}
      StrCpy $R0 $R1
      ${Do}
        StrCpy $R2 $R0 1 -1
        ${If} $R2 != "\"
          ${Break}
        ${EndIf}
        StrCpy $R0 $R0 -1
      ${Loop}
    ${EndIf}
    Pop $R2
    Pop $R1
  FunctionEnd

  ; $R0 less its last component: the folder that holds it.
  Function ${un}Parent
    Push $R1
    Push $R2
    StrLen $R1 $R0
    ${DoWhile} $R1 > 0
      IntOp $R1 $R1 - 1
      StrCpy $R2 $R0 1 $R1
      ${If} $R2 == "\"
        ${Break}
      ${EndIf}
    ${Loop}
    StrCpy $R0 $R0 $R1
    Pop $R2
    Pop $R1
  FunctionEnd

  ; $R0: $INSTDIR ($R1 = 1) or the folder $R1 - 1 levels above it.
  Function ${un}Ancestor
    Push $R1
    StrCpy $R0 $INSTDIR
    ${DoWhile} $R1 > 1
      Call ${un}Parent
      IntOp $R1 $R1 - 1
    ${Loop}
    Pop $R1
  FunctionEnd

  ; $R2: what "$INSTDIR\$R1" is, reached from $INSTDIR through its folders: "file", "folder",
  ; "absent", or "link" where it or a folder on the way is a reparse point (a junction, a
  ; directory link, a symbolic link), through which nothing is written or removed; "other"
  ; where a folder on the way is a file.
  Function ${un}PathKind
    Push $R3
    Push $R4
    Push $R5
    Push $R6
    StrLen $R3 $R1
    StrCpy $R4 0
    ${Do}
      ${If} $R4 < $R3
        StrCpy $R5 $R1 1 $R4
        IntOp $R4 $R4 + 1
        ${If} $R5 != "\"
          ${Continue}
        ${EndIf}
        IntOp $R5 $R4 - 1
        StrCpy $R5 $R1 $R5
        StrCpy $R5 "$INSTDIR\$R5"
      ${Else}
        StrCpy $R5 "$INSTDIR\$R1"
      ${EndIf}
      System::Call 'kernel32::GetFileAttributesW(w R5) i .R6'
      ${If} $R6 = -1
        StrCpy $R2 absent
        ${Break}
      ${EndIf}
      IntOp $R5 $R6 & ${FILE_ATTRIBUTE_REPARSE_POINT}
      ${If} $R5 <> 0
        StrCpy $R2 link
        ${Break}
      ${EndIf}
      IntOp $R5 $R6 & ${FILE_ATTRIBUTE_DIRECTORY}
      ${If} $R4 >= $R3
        ${If} $R5 <> 0
          StrCpy $R2 folder
        ${Else}
          StrCpy $R2 file
        ${EndIf}
        ${Break}
      ${ElseIf} $R5 = 0
        StrCpy $R2 other
        ${Break}
      ${EndIf}
    ${Loop}
    Pop $R6
    Pop $R5
    Pop $R4
    Pop $R3
  FunctionEnd

  ; $R0 becomes "$INSTDIR\$R1" when it is a file of the folder that another program holds so
  ; that it can neither be written nor removed (and $R0 was empty): opened for writing and
  ; removing, shared with everyone. Windows holds a running program and its DLLs against
  ; writing; a program that opened the file without sharing its removal holds it against that.
  ; A read-only file (which NSIS makes writable to remove) is asked for removing only.
  Function ${un}HeldFile
    ${If} $R0 == ""
      Push $R2
      Push $R3
      Push $R4
      Call ${un}PathKind
      ${If} $R2 == file
        StrCpy $R2 "$INSTDIR\$R1"
        System::Call 'kernel32::GetFileAttributesW(w R2) i .R3'
        IntOp $R3 $R3 & ${FILE_ATTRIBUTE_READONLY}
        ${If} $R3 <> 0
          StrCpy $R3 0x00010000 ; DELETE
        ${Else}
          StrCpy $R3 0x00010002 ; DELETE | FILE_WRITE_DATA
        ${EndIf}
        ; FILE_SHARE_READ | _WRITE | _DELETE, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT
        System::Call 'kernel32::CreateFileW(w R2, i R3, i 7, p 0, i 3, i 0x00200000, p 0) p .R4'
        ${If} $R4 P= -1
          StrCpy $R0 $R2
        ${Else}
          System::Call 'kernel32::CloseHandle(p R4)'
        ${EndIf}
      ${EndIf}
      Pop $R4
      Pop $R3
      Pop $R2
    ${EndIf}
  FunctionEnd
!macroend
!insertmacro PathFunctions ""
!insertmacro PathFunctions "un."
