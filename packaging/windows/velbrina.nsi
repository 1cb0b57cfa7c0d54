; The installer of Velbrina for 64-bit Windows. Built by packaging/windows/CMakeLists.txt:
;   makensis -DVERSION=2.25 -DVERSION_MAJOR=2 -DVERSION_MINOR=25 -DSTAGE=<laid-out folder>
;            -DFILES=<files.nsh> -DICON=<app_icon.ico> -DOUTFILE=<setup.exe>
;            -DSIGN=<sign script> -DPYTHON=<python3> -DPE_CHECKSUM=<pe_checksum.py>
;            -DUNINSTALLER_COPY=<file> -DPLUGINS=<NSIS plug-ins, signed>
;            -DLICENSE_PAGE=<license-page.txt> velbrina.nsi
; An ordinary account installs for itself, without elevation: into
; %LOCALAPPDATA%\Programs\Velbrina, with a shortcut in its own Start menu and the uninstall entry
; under HKCU. An administrator is asked whether to install for all users (Program Files, the
; common Start menu, HKLM) or only for itself. Silent: /S with /AllUsers or /CurrentUser. /D=
; chooses another folder in either mode, silent or not (also quoted, as PowerShell passes it).
;
; What each part does:
;   paths.nsh      full paths, the folders above a path, links on the way to a file, a file
;                  held by another program;
;   folder.nsh     the folder: /D=, its form and full path, what it holds;
;   rights.nsh     for all users outside Program Files, a folder made with Program Files' rights,
;                  or one there already that no one else can change;
;   entry.nsh      the installation's entry in the registry, by which the installer knows an
;                  earlier installation and the uninstaller its own;
;   uninstall.nsh  what the uninstaller removes: the files of this build, never through a link;
;   pages.nsh      the pages and their Italian texts;
;   files.nsh      (-DFILES=, written by stage.cmake) the package's files, named at build time.
;
; Exit statuses, silent or not (README, Windows): 0 installed; 1 cancelled by the user; 2 a file
; could not be written; 3 a file of the installation is in use (Velbrina is running); 4 the
; folder cannot be used as given; 6 the folder holds files that are not an installation of this
; mode; 7 for all users outside Program Files, the folder cannot get, or does not have, Program
; Files' rights. The uninstaller: 3 files in use, 5 rights missing.
; A 64-bit stub: the default x86 one needs 32-bit Windows support, which not every system has.
Target amd64-unicode
Unicode true
SetCompressor /SOLID lzma
ManifestDPIAware true
; A file that cannot be written stops the installation (Riprova/Annulla), never skipped.
AllowSkipFiles off
; NSIS's stubs have no relocations (Debian builds them so: makensis cannot keep them), so the
; installer and the uninstaller are always loaded at their own base address: their headers do not
; claim ASLR (dynamic base, high entropy), which makensis would set by default.
PEDllCharacteristics 0 0x0060
; The plug-ins the installer and the uninstaller carry: the signed copies of NSIS's own.
!addplugindir /amd64-unicode "${PLUGINS}"
!addincludedir "${__FILEDIR__}"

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

!include "${FILES}"
!include "pages.nsh"
!include "paths.nsh"
!include "folder.nsh"
!include "rights.nsh"
!include "entry.nsh"
!include "uninstall.nsh"

Function .onInit
  StrCpy $InstallEnd "Installazione completata"
  StrCpy $Problem ""
  ; Silent or not is known before any box.
  Call SilentAsked
  ${If} $R0 == 1
    SetSilent silent
  ${EndIf}
  Call ReadChosenFolder
  Call RefuseProblem
  ${If} $ChosenFolder != ""
    StrCpy $R0 $ChosenFolder
    Call FolderForm
    Call RefuseProblem
    StrCpy $ChosenFolder $R0
    StrCpy $INSTDIR $ChosenFolder
  ${EndIf}
  !insertmacro MULTIUSER_INIT
  ; Silent, the folder is final now; with pages, on leaving the folder page.
  ${If} ${Silent}
    Call CheckFolder
    Call RefuseProblem
  ${EndIf}
FunctionEnd

Section "Velbrina"
  ; Checked again: what the folder holds may have changed since it was chosen.
  Call CheckFolder
  ${If} $Problem != ""
    MessageBox MB_OK|MB_ICONSTOP "$Problem" /SD IDOK
    SetErrorLevel $ProblemStatus
    StrCpy $InstallEnd "Installazione interrotta"
    Abort "Installazione interrotta: la cartella non può essere usata."
  ${EndIf}

  ; While the program runs, Windows keeps velbrina.exe and its DLLs open, and another program may
  ; keep one of the files open: nothing is written while a file of the installation cannot be
  ; written or removed (the old program with new libraries would be neither installation).
  retry:
  StrCpy $R0 ""
  StrCpy $R1 "velbrina.exe"
  Call HeldFile
  ${If} $R0 != ""
    MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION \
      "${STILL_OPEN} per interrompere l’installazione senza cambiare nulla." \
      /SD IDCANCEL IDRETRY retry
    Goto in_use
  ${EndIf}
  StrCpy $R1 "uninstall.exe"
  Call HeldFile
  StrCpy $R1 "${EARLIER_RECORD}"
  Call HeldFile
  !insertmacro VelbrinaEachFile HeldFile
  ${If} $R0 != ""
    MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION \
      "Non è possibile scrivere il file:$\r$\n$R0$\r$\nForse è aperto in un altro programma. Chiudilo e scegli Riprova, oppure scegli Annulla per interrompere l’installazione senza cambiare nulla." \
      /SD IDCANCEL IDRETRY retry
    Goto in_use
  ${EndIf}

  ; The folders to make; for all users outside Program Files, made with Program Files' rights
  ; before anything is written into them (administrators and SYSTEM change them, users read and
  ; run them).
  Call FindMissing
  ${If} $MultiUser.InstallMode == AllUsers
  ${AndIf} $CreatedFolders > 0
    Call InProgramFiles
    ${If} $R2 != 1
      Call MakeFoldersWithRights
      ${If} $R2 <> 0
        SetErrorLevel 7
        MessageBox MB_OK|MB_ICONSTOP \
          "Non è stato possibile creare la cartella$\r$\n$INSTDIR$\r$\ncon i diritti della cartella Programmi (errore $R2). Velbrina non è stato installato." \
          /SD IDOK
        StrCpy $InstallEnd "Installazione interrotta"
        Abort "Installazione interrotta: la cartella non è stata creata."
      ${EndIf}
    ${EndIf}
  ${EndIf}

  ; The record of the files an earlier build wrote, which this one neither needs nor trusts.
  ${If} $Earlier == 1
    StrCpy $R1 "${EARLIER_RECORD}"
    Call PathKind
    ${If} $R2 == file
      Delete "$INSTDIR\${EARLIER_RECORD}"
    ${EndIf}
  ${EndIf}
  !insertmacro VelbrinaInstallFiles
  WriteUninstaller "$INSTDIR\uninstall.exe"
  ; The shortcut's "Start in" is the current output path: the install folder.
  SetOutPath "$INSTDIR"
  CreateShortcut "${SHORTCUT}" "$INSTDIR\velbrina.exe" "" "$INSTDIR\velbrina.exe" 0
  Call WriteEntry
  Return

  in_use:
  SetErrorLevel 3
  StrCpy $InstallEnd "Installazione interrotta"
  Abort "${INSTALL_STOPPED}"
SectionEnd

Function un.onInit
  StrCpy $R0 $INSTDIR
  Call un.FullPath
  StrCpy $INSTDIR $R0
  StrCpy $OwnFolder $INSTDIR
  StrCpy $UninstallEnd "Disinstallazione completata"
  ${un.GetParameters} $0
  ClearErrors
  ${un.GetOptions} $0 "/RemoveWhenEnded=" $1
  ${IfNot} ${Errors}
    ${un.GetOptions} $0 "/CreatedFolders=" $2
    IntOp $CreatedFolders $2 + 0
    Call un.RemoveEnded
  ${EndIf}
  !insertmacro MULTIUSER_UNINIT
  Call un.TakeOwnMode
FunctionEnd

Section "Uninstall"
  ; While the program runs, and for a moment after its window has closed, Windows keeps
  ; velbrina.exe open; another program may hold any other file (an antivirus, a backup, the
  ; indexer): nothing is removed until every file of the package can be.
  ${Do}
    StrCpy $R0 ""
    StrCpy $R1 "velbrina.exe"
    Call un.HeldFile
    ${If} $R0 == ""
      ${Break}
    ${EndIf}
    MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION \
      "${STILL_OPEN} per lasciarlo installato." \
      /SD IDCANCEL IDRETRY +2
    Goto in_use
  ${Loop}

  ; $R0 is the first file that is held, then the first that could not be removed, or empty.
  ${Do}
    StrCpy $R0 ""
    !insertmacro VelbrinaEachFile un.HeldFile
    ${If} $R0 == ""
      !insertmacro VelbrinaEachFile un.RemoveFile
      !insertmacro VelbrinaEachFolder un.RemoveFolder
    ${EndIf}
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
  ${Else}
    ; Only if empty: a folder that holds other files keeps them.
    Call un.RemoveCreatedFolders
  ${EndIf}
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
