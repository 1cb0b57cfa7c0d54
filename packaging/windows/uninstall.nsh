; What the uninstaller removes, included by velbrina.nsi: the files this build installs, named in
; it when it was built (VelbrinaEachFile, VelbrinaEachFolder), never names read from a file in the
; folder; each only through real folders, never through a link (a junction, a directory link),
; which would lead outside the folder; and the folders the installation made, where empty.

; $R0 becomes "$INSTDIR\$R1" when that file of the package is still there after its removal (and
; $R0 was empty). A link in its place, or on the way to it, is left as it is.
Function un.RemoveFile
  Call un.PathKind
  ${If} $R2 == file
    Delete "$INSTDIR\$R1"
    ${If} ${FileExists} "$INSTDIR\$R1"
    ${AndIf} $R0 == ""
      StrCpy $R0 "$INSTDIR\$R1"
    ${EndIf}
  ${EndIf}
FunctionEnd

; The folder $R1 of the package, if it is an empty folder (not a link).
Function un.RemoveFolder
  Call un.PathKind
  ${If} $R2 == folder
    RMDir "$INSTDIR\$R1"
  ${EndIf}
FunctionEnd

; $INSTDIR if it is empty, then those of the $CreatedFolders - 1 folders above it that the
; installation made, innermost first, as long as each is an empty folder.
Function un.RemoveCreatedFolders
  RMDir "$INSTDIR"
  StrCpy $R0 $INSTDIR
  StrCpy $R1 1
  ${DoWhile} $R1 < $CreatedFolders
    ; The folder below is still there: this one is not empty.
    ${If} ${FileExists} "$R0"
      ${Break}
    ${EndIf}
    IntOp $R1 $R1 + 1
    Call un.Ancestor
    System::Call 'kernel32::GetFileAttributesW(w R0) i .R2'
    ${If} $R2 = -1
      ${Break}
    ${EndIf}
    IntOp $R2 $R2 & ${FILE_ATTRIBUTE_REPARSE_POINT}
    ${If} $R2 <> 0
      ${Break}
    ${EndIf}
    RMDir "$R0"
  ${Loop}
FunctionEnd

; Run in place (_?= on its command line, as the quiet command has it), the uninstaller cannot
; remove itself while it runs: a copy of it in the temporary folder waits for it to end, then
; removes it and the folders (if empty). Windows removes the copy at its next start.
Function un.RemoveWhenEnded
  System::Call "kernel32::GetCurrentProcessId() i .r1"
  GetTempFileName $0
  Delete $0
  StrCpy $0 "$0.exe"
  CopyFiles /SILENT "$EXEPATH" $0
  Exec '"$0" /RemoveWhenEnded=$1 /CreatedFolders=$CreatedFolders _?=$INSTDIR'
FunctionEnd

; The copy: $1 is the process to wait for (at most a minute).
Function un.RemoveEnded
  ; SYNCHRONIZE
  System::Call "kernel32::OpenProcess(i 0x00100000, i 0, i r1) p .r2"
  ${If} $2 P<> 0
    System::Call "kernel32::WaitForSingleObject(p r2, i 60000)"
    System::Call "kernel32::CloseHandle(p r2)"
  ${EndIf}
  Delete "$INSTDIR\uninstall.exe"
  Call un.RemoveCreatedFolders
  Delete /REBOOTOK "$EXEPATH"
  Quit
FunctionEnd
