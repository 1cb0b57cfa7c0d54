; The installer of Velbrina for 64-bit Windows. Built by packaging/windows/CMakeLists.txt:
;   makensis -DVERSION=2.25 -DVERSION_MAJOR=2 -DVERSION_MINOR=25 -DSTAGE=<laid-out folder>
;            -DFILES=<files.nsh> -DICON=<app_icon.ico> -DOUTFILE=<setup.exe>
;            -DSIGN=<sign script> -DUNINSTALLER_COPY=<file> velbrina.nsi
; An ordinary account installs for itself, without elevation: into
; %LOCALAPPDATA%\Programs\Velbrina, with a shortcut in its own Start menu and the uninstall entry
; under HKCU. An administrator is asked whether to install for all users (Program Files, the
; common Start menu, HKLM) or only for itself. Silent: /S with /AllUsers or /CurrentUser.
; The shortcut starts the program in its own folder, where it reads its database and images. The
; uninstaller removes exactly the files the installer wrote, the shortcut and the registry entry.
; A 64-bit stub: the default x86 one needs 32-bit Windows support, which not every system has.
Target amd64-unicode
Unicode true
SetCompressor /SOLID lzma
ManifestDPIAware true

; The installer and the uninstaller are signed when a certificate is given (see the sign script);
; a copy of the finished uninstaller is kept for checking its signature.
!finalize '"${SIGN}" "%1"' = 0
!uninstfinalize '"${SIGN}" "%1" && cp "%1" "${UNINSTALLER_COPY}"' = 0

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
!define MULTIUSER_INIT_TEXT_ALLUSERSNOTPOSSIBLE \
  "Il tuo account non ha i diritti per installare Velbrina per tutti gli utenti di questo computer."
!include "MultiUser.nsh"

!include "${FILES}"

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Velbrina"
!define SHORTCUT "$SMPROGRAMS\Velbrina ${VERSION}.lnk"

Name "Velbrina ${VERSION}"
OutFile "${OUTFILE}"
Icon "${ICON}"
UninstallIcon "${ICON}"
ShowInstDetails show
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
UninstPage instfiles

LoadLanguageFile "${NSISDIR}\Contrib\Language files\Italian.nlf"

Function .onInit
  !insertmacro MULTIUSER_INIT
FunctionEnd

Function un.onInit
  !insertmacro MULTIUSER_UNINIT
FunctionEnd

Section "Velbrina"
  !insertmacro VelbrinaInstallFiles
  WriteUninstaller "$INSTDIR\uninstall.exe"
  ; The shortcut's "Start in" is the current output path: the install folder.
  SetOutPath "$INSTDIR"
  CreateShortcut "${SHORTCUT}" "$INSTDIR\velbrina.exe" "" "$INSTDIR\velbrina.exe" 0
  ; SHCTX is HKLM for all users and HKCU for one; the uninstaller is told which.
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayName" "Velbrina ${VERSION}"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "Publisher" "Velbrina"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\velbrina.exe"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "UninstallString" \
    '"$INSTDIR\uninstall.exe" /$MultiUser.InstallMode'
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "QuietUninstallString" \
    '"$INSTDIR\uninstall.exe" /$MultiUser.InstallMode /S'
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Section "Uninstall"
  Delete "${SHORTCUT}"
  !insertmacro VelbrinaRemoveFiles
  Delete "$INSTDIR\uninstall.exe"
  ; Only if empty: a folder the user chose that holds other files keeps them.
  RMDir "$INSTDIR"
  DeleteRegKey SHCTX "${UNINSTALL_KEY}"
SectionEnd
