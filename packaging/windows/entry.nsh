; The installation's entry in the registry, included by velbrina.nsi: under HKLM for all users,
; under HKCU for one (SHCTX), where no other account can write it. It names the installation's
; folder by its full path (InstallLocation) and says how many folders the installation made
; (CreatedFolders). The installer takes a folder for an earlier installation only when its mode's
; entry names it; the uninstaller finds from it its own mode, and so its shortcut and entry.

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Velbrina"
!define SHORTCUT "$SMPROGRAMS\Velbrina ${VERSION}.lnk"

!macro EntryFunctions un
  ; $R2 is 1 when the entry under HKLM names $INSTDIR, $R3 when the one under HKCU does.
  Function ${un}EntryNames
    Push $R0
    StrCpy $R2 ""
    StrCpy $R3 ""
    ReadRegStr $R0 HKLM "${UNINSTALL_KEY}" "InstallLocation"
    ${If} $R0 != ""
      Call ${un}FullPath
      ${If} $R0 == $INSTDIR
        StrCpy $R2 1
      ${EndIf}
    ${EndIf}
    ReadRegStr $R0 HKCU "${UNINSTALL_KEY}" "InstallLocation"
    ${If} $R0 != ""
      Call ${un}FullPath
      ${If} $R0 == $INSTDIR
        StrCpy $R3 1
      ${EndIf}
    ${EndIf}
    Pop $R0
  FunctionEnd

  ; $R2: the CreatedFolders of the entry of the mode set (SHCTX), 0 where it has none (an entry
  ; an earlier build wrote).
  Function ${un}EntryCreatedFolders
    ClearErrors
    ReadRegDWORD $R2 SHCTX "${UNINSTALL_KEY}" "CreatedFolders"
    ${If} ${Errors}
    ${OrIf} $R2 < 0
      StrCpy $R2 0
    ${EndIf}
  FunctionEnd
!macroend
!insertmacro EntryFunctions ""
!insertmacro EntryFunctions "un."

; The mode's entry, for Apps (Settings) and the uninstaller. Over an earlier installation the
; folders it made are still the installation's.
Function WriteEntry
  ${If} $Earlier == 1
  ${AndIf} $CreatedFolders = 0
    Call EntryCreatedFolders
    StrCpy $CreatedFolders $R2
  ${EndIf}
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayName" "Velbrina ${VERSION}"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "Publisher" "Velbrina"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\velbrina.exe"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  ; Run in place (_?=), the uninstaller's exit status is the uninstall's: 0 once everything is
  ; gone (it removes itself when it has ended, see RemoveWhenEnded).
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "QuietUninstallString" \
    '"$INSTDIR\uninstall.exe" /S _?=$INSTDIR'
  ; In KiB, as Apps shows it: the package's files.
  SectionGetSize 0 $R2
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "EstimatedSize" $R2
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "NoRepair" 1
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "CreatedFolders" $CreatedFolders
FunctionEnd

; Setting a mode puts that mode's folder in $INSTDIR: the one given with /D= comes first.
Function KeepChosenFolder
  ${If} $ChosenFolder != ""
    StrCpy $INSTDIR $ChosenFolder
  ${EndIf}
FunctionEnd

; The uninstaller's $INSTDIR is its own folder, which setting a mode would replace with the
; folder of that mode's entry: another installation's, where there are two.
Var OwnFolder

Function un.KeepOwnFolder
  StrCpy $INSTDIR $OwnFolder
FunctionEnd

; The uninstaller's installation is the one whose entry, under HKLM (for all users) or HKCU (for
; one), names its folder: that mode is taken whatever the command line says, so that the
; shortcut and the entry removed are this installation's own. No entry names it: its files are
; removed, and no shortcut or entry.
Function un.TakeOwnMode
  StrCpy $CreatedFolders 0
  Call un.EntryNames
  ${If} $R2 == 1
  ${AndIf} $R3 == 1
    ; Both entries name this folder: the mode chosen on the command line, else the default.
  ${ElseIf} $R2 == 1
    ${If} $MultiUser.Privileges != "Admin"
    ${AndIf} $MultiUser.Privileges != "Power"
      MessageBox MB_OK|MB_ICONSTOP \
        "Velbrina è installato per tutti gli utenti di questo computer: per disinstallarlo servono i diritti di amministratore." \
        /SD IDOK
      SetErrorLevel 5
      Quit
    ${EndIf}
    Call un.MultiUser.InstallMode.AllUsers
  ${ElseIf} $R3 == 1
    Call un.MultiUser.InstallMode.CurrentUser
  ${Else}
    StrCpy $MultiUser.InstallMode ""
    Return
  ${EndIf}
  Call un.EntryCreatedFolders
  StrCpy $CreatedFolders $R2
FunctionEnd
