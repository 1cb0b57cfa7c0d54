; The installer of Velbrina for 64-bit Windows. Built by packaging/windows/CMakeLists.txt:
;   makensis -DVERSION=2.25 -DVERSION_MAJOR=2 -DVERSION_MINOR=25 -DSTAGE=<laid-out folder>
;            -DFILES=<files.nsh> -DICON=<app_icon.ico> -DOUTFILE=<setup.exe>
;            -DSIGN=<sign script> -DPYTHON=<python3> -DPE_CHECKSUM=<pe_checksum.py>
;            -DUNINSTALLER_COPY=<file> -DPLUGINS=<NSIS plug-ins, signed> velbrina.nsi
; An ordinary account installs for itself, without elevation: into
; %LOCALAPPDATA%\Programs\Velbrina, with a shortcut in its own Start menu and the uninstall entry
; under HKCU. An administrator is asked whether to install for all users (Program Files, the
; common Start menu, HKLM) or only for itself. Silent: /S with /AllUsers or /CurrentUser. /D=
; chooses another folder in either mode, silent or not.
; The shortcut starts the program in its own folder, where it reads its database and images. The
; uninstaller removes exactly the files the installer wrote, the shortcut and the registry entry
; of its own installation, which it finds from its folder, however it is started.
; A 64-bit stub: the default x86 one needs 32-bit Windows support, which not every system has.
Target amd64-unicode
Unicode true
SetCompressor /SOLID lzma
ManifestDPIAware true
; NSIS's stubs have no relocations (Debian builds them so: makensis cannot keep them), so the
; installer and the uninstaller are always loaded at their own base address: their headers do not
; claim ASLR (dynamic base, high entropy), which makensis would set by default.
PEDllCharacteristics 0 0x0060
; The plug-ins the installer and the uninstaller carry: the signed copies of NSIS's own.
!addplugindir /amd64-unicode "${PLUGINS}"

; The installer and the uninstaller get a PE checksum that every checker agrees on (NSIS writes
; none) and are signed when a certificate is given (see the sign script); a copy of the finished
; uninstaller is kept for checking it.
!finalize '"${PYTHON}" "${PE_CHECKSUM}" "%1" && "${SIGN}" "%1"' = 0
!uninstfinalize '"${PYTHON}" "${PE_CHECKSUM}" "%1" && "${SIGN}" "%1" && cp "%1" "${UNINSTALLER_COPY}"' = 0

!define MULTIUSER_EXECUTIONLEVEL Highest
!define MULTIUSER_INSTALLMODE_COMMANDLINE
!define MULTIUSER_USE_PROGRAMFILES64
!define MULTIUSER_INSTALLMODE_INSTDIR "Velbrina"
!define MULTIUSER_INSTALLMODE_INSTDIR_REGISTRY_KEY \
  "Software\Microsoft\Windows\CurrentVersion\Uninstall\Velbrina"
!define MULTIUSER_INSTALLMODE_INSTDIR_REGISTRY_VALUENAME "InstallLocation"
!define MULTIUSER_INSTALLMODEPAGE_TEXT_TOP \
  "Velbrina può essere installato per tutti gli utenti di questo computer o solo per te."
!define MULTIUSER_INSTALLMODEPAGE_TEXT_ALLUSERS "Per tutti gli utenti (in Programmi)"
!define MULTIUSER_INSTALLMODEPAGE_TEXT_CURRENTUSER "Solo per me"
!define MULTIUSER_INSTALLMODEPAGE_SHOWUSERNAME
!define MULTIUSER_INSTALLMODEPAGE_CAPTION ": Modalità installazione"
; Called each time a mode is set (at start, and on leaving the mode page), after the mode's
; folder, or the folder of the mode's entry, has been put in $INSTDIR.
!define MULTIUSER_INSTALLMODE_FUNCTION KeepChosenFolder
!define MULTIUSER_INSTALLMODE_UNFUNCTION un.KeepOwnFolder
!define MULTIUSER_INIT_TEXT_ALLUSERSNOTPOSSIBLE \
  "Il tuo account non ha i diritti per installare Velbrina per tutti gli utenti di questo computer."
!include "MultiUser.nsh"
!include "LogicLib.nsh"
!include "WinMessages.nsh"

!include "${FILES}"

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Velbrina"
!define SHORTCUT "$SMPROGRAMS\Velbrina ${VERSION}.lnk"
!define STOPPED "Disinstallazione interrotta: i file di Velbrina sono ancora in uso."

Name "Velbrina ${VERSION}"
OutFile "${OUTFILE}"
Icon "${ICON}"
UninstallIcon "${ICON}"
ShowInstDetails show
BrandingText "Velbrina ${VERSION}"
ShowUninstDetails show

VIProductVersion "${VERSION_MAJOR}.${VERSION_MINOR}.0.0"
VIAddVersionKey /LANG=1040 "ProductName" "Velbrina"
VIAddVersionKey /LANG=1040 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1040 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1040 "FileDescription" "Installazione di Velbrina ${VERSION}"
VIAddVersionKey /LANG=1040 "CompanyName" "Velbrina"
VIAddVersionKey /LANG=1040 "LegalCopyright" "Velbrina"

; The licence page: the program's MIT licence, with a note on where the other licences are
; (-DLICENSE_PAGE=<license-page.txt>, written by CMakeLists.txt).
LicenseData "${LICENSE_PAGE}"
Page license
!insertmacro MULTIUSER_PAGE_INSTALLMODE
Page directory
Page instfiles
UninstPage uninstConfirm
PageEx un.instfiles
  CompletedText "Disinstallazione completata"
PageExEnd

LoadLanguageFile "${NSISDIR}\Contrib\Language files\Italian.nlf"
; Mends of NSIS's Italian texts. The uninstaller's last title, misspelt there ("Disisntallazione"),
; says whether the uninstall completed or stopped; the boxes for a file that cannot be written
; name the buttons of Windows' Italian boxes (Interrompi, Riprova, Ignora; Riprova, Annulla).
Var UninstallEnd
LangString ^UnCompletedSubCaption ${LANG_ITALIAN} ": $UninstallEnd"
LangString ^FileError ${LANG_ITALIAN} \
  "Errore nell'apertura del file per la scrittura: $\r$\n$\t$\"$0$\"$\r$\nSeleziona 'Interrompi' per interrompere l'installazione,$\r$\n'Riprova' per ritentare, oppure$\r$\n'Ignora' per saltare questo file."
LangString ^FileError_NoIgnore ${LANG_ITALIAN} \
  "Errore nell'apertura del file per la scrittura: $\r$\n$\t$\"$0$\"$\r$\nSeleziona 'Riprova' per ritentare, oppure$\r$\n'Annulla' per interrompere l'installazione."

; The folder given with /D=, which NSIS puts in $INSTDIR before .onInit; empty without it.
Var ChosenFolder

Function .onInit
  StrCpy $ChosenFolder $INSTDIR
  !insertmacro MULTIUSER_INIT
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

; Its installation is the one whose entry, under HKLM (for all users) or HKCU (for one), names
; its folder: that mode is taken whatever the command line says, so that the shortcut and the
; entry removed are this installation's own.
Function un.onInit
  StrCpy $OwnFolder $INSTDIR
  StrCpy $UninstallEnd "Disinstallazione completata"
  ${un.GetParameters} $0
  ClearErrors
  ${un.GetOptions} $0 "/RemoveWhenEnded=" $1
  ${IfNot} ${Errors}
    Call un.RemoveEnded
  ${EndIf}
  !insertmacro MULTIUSER_UNINIT
  ReadRegStr $0 HKLM "${UNINSTALL_KEY}" "InstallLocation"
  ReadRegStr $1 HKCU "${UNINSTALL_KEY}" "InstallLocation"
  ${If} $0 == $INSTDIR
  ${AndIf} $1 == $INSTDIR
    ; Both entries name this folder: the mode chosen on the command line, else the default.
  ${ElseIf} $0 == $INSTDIR
    ${If} $MultiUser.Privileges != "Admin"
    ${AndIf} $MultiUser.Privileges != "Power"
      MessageBox MB_OK|MB_ICONSTOP \
        "Velbrina è installato per tutti gli utenti di questo computer: per disinstallarlo servono i diritti di amministratore." \
        /SD IDOK
      SetErrorLevel 5
      Quit
    ${EndIf}
    Call un.MultiUser.InstallMode.AllUsers
  ${ElseIf} $1 == $INSTDIR
    Call un.MultiUser.InstallMode.CurrentUser
  ${Else}
    ; No entry names this folder: its files are removed, and no shortcut or entry.
    StrCpy $MultiUser.InstallMode ""
  ${EndIf}
FunctionEnd

; Run in place (_?= on its command line, as the quiet command has it), the uninstaller cannot
; remove itself while it runs: a copy of it in the temporary folder waits for it to end, then
; removes it and the folder (if empty). Windows removes the copy at its next start.
Function un.RemoveWhenEnded
  System::Call "kernel32::GetCurrentProcessId() i .r1"
  GetTempFileName $0
  Delete $0
  StrCpy $0 "$0.exe"
  CopyFiles /SILENT "$EXEPATH" $0
  Exec '"$0" /RemoveWhenEnded=$1 _?=$INSTDIR'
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
  RMDir "$INSTDIR"
  Delete /REBOOTOK "$EXEPATH"
  Quit
FunctionEnd

Section "Velbrina"
  !insertmacro VelbrinaInstallFiles
  WriteUninstaller "$INSTDIR\uninstall.exe"
  ; The shortcut's "Start in" is the current output path: the install folder.
  SetOutPath "$INSTDIR"
  CreateShortcut "${SHORTCUT}" "$INSTDIR\velbrina.exe" "" "$INSTDIR\velbrina.exe" 0
  ; SHCTX is HKLM for all users and HKCU for one; the uninstaller finds its mode from it.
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
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Section "Uninstall"
  ; While the program runs, and for a moment after its window has closed, Windows keeps
  ; velbrina.exe open: nothing is removed until it can be written.
  ${Do}
    ClearErrors
    ${IfNot} ${FileExists} "$INSTDIR\velbrina.exe"
      ${Break}
    ${EndIf}
    FileOpen $0 "$INSTDIR\velbrina.exe" a
    ${IfNot} ${Errors}
      FileClose $0
      ${Break}
    ${EndIf}
    MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION \
      "Velbrina è ancora aperto.$\r$\nChiudi il programma e scegli Riprova, oppure scegli Annulla per lasciarlo installato." \
      /SD IDCANCEL IDRETRY +2
    Goto in_use
  ${Loop}

  ; $R0 is the first file that could not be removed, or empty.
  ${Do}
    StrCpy $R0 ""
    !insertmacro VelbrinaRemoveFiles
    ${If} $R0 == ""
      ${Break}
    ${EndIf}
    MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION \
      "Non è possibile rimuovere il file:$\r$\n$R0$\r$\nForse è aperto in un altro programma. Chiudilo e scegli Riprova, oppure scegli Annulla: Velbrina resterà tra le app installate finché i suoi file non saranno rimossi." \
      /SD IDCANCEL IDRETRY +2
    Goto in_use
  ${Loop}

  ${If} $MultiUser.InstallMode != ""
    Delete "${SHORTCUT}"
    DeleteRegKey SHCTX "${UNINSTALL_KEY}"
  ${EndIf}
  Delete "$INSTDIR\uninstall.exe"
  ${If} ${FileExists} "$INSTDIR\uninstall.exe"
    Call un.RemoveWhenEnded
  ${EndIf}
  ; Only if empty: a folder the user chose that holds other files keeps them.
  RMDir "$INSTDIR"
  Return

  in_use:
  SetErrorLevel 3
  ; The last page's title says so, and its status line (Abort writes to the details only).
  StrCpy $UninstallEnd "Disinstallazione interrotta"
  ${IfNot} ${Silent}
    FindWindow $0 "#32770" "" $HWNDPARENT
    GetDlgItem $0 $0 1006
    SendMessage $0 ${WM_SETTEXT} 0 "STR:${STOPPED}"
  ${EndIf}
  Abort "${STOPPED}"
SectionEnd
