; The installer of Velbrina for 64-bit Windows. Built by packaging/windows/CMakeLists.txt:
;   makensis -DVERSION=2.25 -DVERSION_MAJOR=2 -DVERSION_MINOR=25 -DSTAGE=<laid-out folder>
;            -DFILES=<files.nsh> -DICON=<app_icon.ico> -DOUTFILE=<setup.exe> velbrina.nsi
; It installs into Program Files for all users, with a Start-menu shortcut that starts the program
; in its own folder, where it reads its database and images. The uninstaller removes exactly the
; files the installer wrote, the shortcut and the registry entry.
; A 64-bit stub: the default x86 one needs 32-bit Windows support, which not every system has.
Target amd64-unicode
Unicode true
SetCompressor /SOLID lzma
ManifestDPIAware true
RequestExecutionLevel admin

!include "${FILES}"

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Velbrina"
!define SHORTCUT "$SMPROGRAMS\Velbrina ${VERSION}.lnk"

Name "Velbrina ${VERSION}"
OutFile "${OUTFILE}"
Icon "${ICON}"
UninstallIcon "${ICON}"
InstallDir "$PROGRAMFILES64\Velbrina"
InstallDirRegKey HKLM "${UNINSTALL_KEY}" "InstallLocation"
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
Page directory
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

LoadLanguageFile "${NSISDIR}\Contrib\Language files\Italian.nlf"

Section "Velbrina"
  SetShellVarContext all
  !insertmacro VelbrinaInstallFiles
  WriteUninstaller "$INSTDIR\uninstall.exe"
  ; The shortcut's "Start in" is the current output path: the install folder.
  SetOutPath "$INSTDIR"
  CreateShortcut "${SHORTCUT}" "$INSTDIR\velbrina.exe" "" "$INSTDIR\velbrina.exe" 0
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "Velbrina ${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "Velbrina"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\velbrina.exe"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Section "Uninstall"
  SetShellVarContext all
  Delete "${SHORTCUT}"
  !insertmacro VelbrinaRemoveFiles
  Delete "$INSTDIR\uninstall.exe"
  ; Only if empty: a folder the user chose that holds other files keeps them.
  RMDir "$INSTDIR"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
