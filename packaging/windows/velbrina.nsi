; The installer of Velbrina for 64-bit Windows. Built by packaging/windows/CMakeLists.txt:
;   makensis -DVERSION=2.25 -DVERSION_MAJOR=2 -DVERSION_MINOR=25 -DSTAGE=<laid-out folder>
;            -DFILES=<files.nsh> -DICON=<app_icon.ico> -DOUTFILE=<setup.exe>
;            -DSIGN=<sign script> -DPYTHON=<python3> -DPE_CHECKSUM=<pe_checksum.py>
;            -DUNINSTALLER_COPY=<file> -DPLUGINS=<NSIS plug-ins, signed> velbrina.nsi
; An ordinary account installs for itself, without elevation: into
; %LOCALAPPDATA%\Programs\Velbrina, with a shortcut in its own Start menu and the uninstall entry
; under HKCU. An administrator is asked whether to install for all users (Program Files, the
; common Start menu, HKLM) or only for itself. Silent: /S with /AllUsers or /CurrentUser. /D=
; chooses another folder in either mode, silent or not (also quoted, as PowerShell passes it); a
; folder it cannot honour is refused, never replaced by another.
; The installer writes only into an empty or new folder, or over an earlier installation of the
; same mode, which it knows by its record of the files it wrote (uninstall.txt); nothing is
; written while a file of the installation is in use. An all-users installation outside Program
; Files gets Program Files' rights: administrators and SYSTEM change it, users read and run it.
; The shortcut starts the program in its own folder, where it reads its database and images. The
; uninstaller removes exactly the files the installation wrote (its record), the shortcut and the
; registry entry of its own installation, which it finds from its folder, however it is started.
;
; Exit statuses, silent or not (README, Windows): 0 installed; 1 cancelled by the user; 2 a file
; could not be written; 3 a file of the installation is in use (Velbrina is running); 4 the
; folder cannot be used as given (not a full path, a drive root, a forward slash or /D= not last,
; too long); 6 the folder holds files that are not an installation of this mode; 7 the folder's
; rights could not be set. The uninstaller: 3 files in use, 5 rights missing.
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
!define INSTALL_STOPPED "Installazione interrotta: i file di Velbrina sono ancora in uso."
; The installation's record: "Velbrina <mode>" on its first line, then every file it wrote, a
; line each, relative to its folder.
!define RECORD "uninstall.txt"
; The longest path Windows opens or starts a program from (MAX_PATH, less its closing NUL): the
; uninstall command of a longer folder cannot be started.
!define MAX_PATH_CHARS 259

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
Page directory "" "" DirectoryLeave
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
; The installer's likewise: NSIS titles a stopped installation "completata" too.
Var InstallEnd
LangString ^CompletedSubCaption ${LANG_ITALIAN} ": $InstallEnd"
LangString ^FileError ${LANG_ITALIAN} \
  "Errore nell'apertura del file per la scrittura: $\r$\n$\t$\"$0$\"$\r$\nSeleziona 'Interrompi' per interrompere l'installazione,$\r$\n'Riprova' per ritentare, oppure$\r$\n'Ignora' per saltare questo file."
LangString ^FileError_NoIgnore ${LANG_ITALIAN} \
  "Errore nell'apertura del file per la scrittura: $\r$\n$\t$\"$0$\"$\r$\nSeleziona 'Riprova' per ritentare, oppure$\r$\n'Annulla' per interrompere l'installazione."

; The folder given with /D=, unquoted or quoted; empty without it.
Var ChosenFolder
; Why the folder cannot be used, in the words of the box that says so (empty when it can), and
; the exit status that says so.
Var Problem
Var ProblemStatus
; The mode of the installation recorded in the folder, empty where there is none.
Var RecordMode

Function .onInit
  StrCpy $InstallEnd "Installazione completata"
  StrCpy $Problem ""
  Call ReadChosenFolder
  Call RefuseProblem
  ; "C:\Cartella\" is "C:\Cartella"; a drive root is then "C:", refused by CheckForm.
  ${Do}
    StrCpy $R2 $ChosenFolder 1 -1
    ${If} $R2 != "\"
      ${Break}
    ${EndIf}
    StrCpy $ChosenFolder $ChosenFolder -1
  ${Loop}
  ${If} $ChosenFolder != ""
    StrCpy $R0 $ChosenFolder
    Call CheckForm
    Call RefuseProblem
    StrCpy $INSTDIR $ChosenFolder
  ${EndIf}
  !insertmacro MULTIUSER_INIT
  ; Silent, the folder is final now; with pages, on leaving the folder page.
  ${If} ${Silent}
    Call CheckFolder
    Call RefuseProblem
  ${EndIf}
FunctionEnd

Function RefuseProblem
  ${If} $Problem != ""
    MessageBox MB_OK|MB_ICONSTOP "$Problem" /SD IDOK
    SetErrorLevel $ProblemStatus
    Quit
  ${EndIf}
FunctionEnd

; The folder given with /D=, read from the command line as Windows passed it: NSIS reads /D= only
; unquoted and last, and puts nothing in $INSTDIR for a folder it finds wrong (the mode's folder
; would be taken in its place). PowerShell quotes an argument that holds a blank
; ("/D=C:\Uffici tecnici\Velbrina"): that is read as the same folder. Unquoted, the folder is the
; rest of the line, as NSIS reads it.
Function ReadChosenFolder
  StrCpy $ChosenFolder ""
  System::Call "kernel32::GetCommandLineW() t .R1"
  StrLen $R3 $R1
  StrCpy $R2 0
  ${Do}
    ${If} $R2 >= $R3
      Return
    ${EndIf}
    StrCpy $R4 $R1 4 $R2
    StrCpy $R5 $R1 5 $R2
    ${If} $R4 == " /D="
      IntOp $R2 $R2 + 4
      StrCpy $ChosenFolder $R1 "" $R2
      ${Break}
    ${ElseIf} $R5 == ' "/D='
      IntOp $R2 $R2 + 5
      StrCpy $R5 $R2
      ${Do}
        StrCpy $R4 $R1 1 $R5
        ${If} $R4 == ""
          StrCpy $Problem "Sulla riga di comando manca la virgoletta che chiude $\"/D=…$\"."
          StrCpy $ProblemStatus 4
          Return
        ${ElseIf} $R4 == '"'
          ${Break}
        ${EndIf}
        IntOp $R5 $R5 + 1
      ${Loop}
      IntOp $R5 $R5 - $R2
      StrCpy $ChosenFolder $R1 $R5 $R2
      ${Break}
    ${EndIf}
    IntOp $R2 $R2 + 1
  ${Loop}
  ${If} $ChosenFolder == ""
    StrCpy $Problem "Sulla riga di comando /D= non indica nessuna cartella."
    StrCpy $ProblemStatus 4
  ${EndIf}
FunctionEnd

; A folder $R0 that Windows reads as one: a full path (C:\… or \\server\share\…) with back
; slashes, not a drive or share root. A forward slash is also what is left of /D= not given last
; (NSIS reads the rest of the line as the folder).
Function CheckForm
  StrLen $R3 $R0
  StrCpy $R2 0
  ${DoWhile} $R2 < $R3
    StrCpy $R4 $R0 1 $R2
    ${If} $R4 == "/"
      StrCpy $Problem "Velbrina non può essere installato nella cartella$\r$\n$R0$\r$\nperché contiene il carattere /: i percorsi di Windows si scrivono con \, e /D= va indicato per ultimo sulla riga di comando."
      StrCpy $ProblemStatus 4
      Return
    ${EndIf}
    IntOp $R2 $R2 + 1
  ${Loop}
  StrCpy $R4 $R0 2
  StrCpy $R5 $R0 1 1
  ${If} $R4 == "\\"
    ; \\server\share\folder: two more back slashes at least.
    StrCpy $R6 0
    StrCpy $R2 2
    ${DoWhile} $R2 < $R3
      StrCpy $R4 $R0 1 $R2
      ${If} $R4 == "\"
        IntOp $R6 $R6 + 1
      ${EndIf}
      IntOp $R2 $R2 + 1
    ${Loop}
    ${If} $R6 < 2
      StrCpy $Problem "Velbrina non può essere installato nella cartella$\r$\n$R0$\r$\nperché è la radice di una condivisione: indica una sua cartella, per esempio $R0\Velbrina."
      StrCpy $ProblemStatus 4
    ${EndIf}
  ${ElseIf} $R5 == ":"
  ${AndIf} $R3 == 2
    StrCpy $Problem "Velbrina non può essere installato nella cartella$\r$\n$R0\$\r$\nperché è la radice di un’unità: indica una sua cartella, per esempio $R0\Velbrina."
    StrCpy $ProblemStatus 4
  ${Else}
    StrCpy $R4 $R0 2 1
    ${If} $R4 != ":\"
      StrCpy $Problem "Velbrina non può essere installato nella cartella$\r$\n$R0$\r$\nperché non è un percorso completo: indicala con la lettera dell’unità, per esempio C:\Programmi\Velbrina."
      StrCpy $ProblemStatus 4
    ${EndIf}
  ${EndIf}
FunctionEnd

; Whether Velbrina may be installed in $INSTDIR: its form, the length of its files' paths, what
; it holds. Sets $Problem and $ProblemStatus when it may not.
Function CheckFolder
  StrCpy $Problem ""
  StrCpy $R0 $INSTDIR
  Call CheckForm
  ${If} $Problem == ""
    StrCpy $R9 0
    StrCpy $R1 "uninstall.exe"
    Call LongestPath
    !insertmacro VelbrinaEachFile LongestPath
    ${If} $R9 > ${MAX_PATH_CHARS}
      StrCpy $Problem "Il percorso della cartella$\r$\n$INSTDIR$\r$\nè troppo lungo: con i file di Velbrina supererebbe i ${MAX_PATH_CHARS} caratteri con cui Windows apre i file e avvia la disinstallazione. Scegli una cartella con un percorso più breve."
      StrCpy $ProblemStatus 4
    ${EndIf}
  ${EndIf}
  ${If} $Problem == ""
    Call CheckContents
  ${EndIf}
FunctionEnd

; $R9: the longest path of a file of the installation, $R1 among them.
Function LongestPath
  StrLen $R2 "$INSTDIR\$R1"
  ${If} $R2 > $R9
    StrCpy $R9 $R2
  ${EndIf}
FunctionEnd

; The folder must be new or empty, or hold an installation of the same mode whose record lists
; every file of the package that is there: no file of another program is overwritten, and none
; is removed by the uninstaller.
Function CheckContents
  StrCpy $RecordMode ""
  ${IfNot} ${FileExists} "$INSTDIR\*.*"
    ${If} ${FileExists} "$INSTDIR"
      StrCpy $Problem "Velbrina non può essere installato in$\r$\n$INSTDIR$\r$\nperché è un file, non una cartella. Scegli una cartella vuota o nuova."
      StrCpy $ProblemStatus 6
    ${EndIf}
    Return
  ${EndIf}
  ClearErrors
  FileOpen $R5 "$INSTDIR\${RECORD}" r
  ${IfNot} ${Errors}
    FileRead $R5 $R3
    FileClose $R5
    Call TrimLine
    ${If} $R3 S== "Velbrina AllUsers"
      StrCpy $RecordMode AllUsers
    ${ElseIf} $R3 S== "Velbrina CurrentUser"
      StrCpy $RecordMode CurrentUser
    ${EndIf}
  ${EndIf}
  ${If} $RecordMode == ""
    FindFirst $R5 $R2 "$INSTDIR\*.*"
    ${DoWhile} $R2 != ""
      ${If} $R2 != "."
      ${AndIf} $R2 != ".."
        ${Break}
      ${EndIf}
      FindNext $R5 $R2
    ${Loop}
    FindClose $R5
    ${If} $R2 != ""
      Call ForeignFile
    ${EndIf}
  ${ElseIf} $RecordMode != $MultiUser.InstallMode
    ${If} $RecordMode == AllUsers
      StrCpy $Problem "La cartella$\r$\n$INSTDIR$\r$\ncontiene un’installazione di Velbrina per tutti gli utenti di questo computer, e questa è solo per te. Scegli un’altra cartella, oppure installa di nuovo per tutti gli utenti."
    ${Else}
      StrCpy $Problem "La cartella$\r$\n$INSTDIR$\r$\ncontiene un’installazione di Velbrina per un solo utente, e questa è per tutti gli utenti. Scegli un’altra cartella, oppure installa di nuovo solo per te."
    ${EndIf}
    StrCpy $ProblemStatus 6
  ${Else}
    StrCpy $R1 "uninstall.exe"
    Call RecordedOrAbsent
    !insertmacro VelbrinaEachFile RecordedOrAbsent
  ${EndIf}
FunctionEnd

; $R2 is a file of the folder that no installation of Velbrina wrote.
Function ForeignFile
  StrCpy $Problem "La cartella$\r$\n$INSTDIR$\r$\ncontiene già dei file che non sono stati installati da Velbrina, fra cui «$R2». Per non sovrascriverli né cancellarli poi disinstallando, scegli una cartella vuota o nuova."
  StrCpy $ProblemStatus 6
FunctionEnd

; The file $R1 of the package is not in the folder, or the folder's record lists it.
Function RecordedOrAbsent
  ${If} $Problem == ""
  ${AndIf} ${FileExists} "$INSTDIR\$R1"
    StrCpy $R4 ""
    FileOpen $R5 "$INSTDIR\${RECORD}" r
    FileRead $R5 $R3
    ${Do}
      ClearErrors
      FileRead $R5 $R3
      ${If} ${Errors}
        ${Break}
      ${EndIf}
      Call TrimLine
      ${If} $R3 == $R1
        StrCpy $R4 1
        ${Break}
      ${EndIf}
    ${Loop}
    FileClose $R5
    ${If} $R4 != 1
      StrCpy $R2 $R1
      Call ForeignFile
    ${EndIf}
  ${EndIf}
FunctionEnd

Function DirectoryLeave
  Call CheckFolder
  ${If} $Problem != ""
    MessageBox MB_OK|MB_ICONEXCLAMATION "$Problem"
    Abort
  ${EndIf}
FunctionEnd

; The record's lines, for the installer and the uninstaller.
!macro RecordFunctions un
  ; $R3 without the line end FileRead leaves.
  Function ${un}TrimLine
    ${Do}
      StrCpy $R7 $R3 1 -1
      ${If} $R7 != "$\r"
      ${AndIf} $R7 != "$\n"
        ${Break}
      ${EndIf}
      StrCpy $R3 $R3 -1
    ${Loop}
  FunctionEnd

  ; $R4 is 1 when the line $R3 names a file inside the folder: not empty, relative, on no other
  ; drive, with no forward slash and no "..". Any other line of a record is passed over.
  Function ${un}SafeName
    StrCpy $R4 ""
    StrCpy $R7 $R3 1
    ${If} $R3 == ""
    ${OrIf} $R7 == "\"
      Return
    ${EndIf}
    StrLen $R8 $R3
    StrCpy $R9 0
    ${DoWhile} $R9 < $R8
      StrCpy $R7 $R3 1 $R9
      ${If} $R7 == ":"
      ${OrIf} $R7 == "/"
        Return
      ${EndIf}
      StrCpy $R7 $R3 2 $R9
      ${If} $R7 == ".."
        Return
      ${EndIf}
      IntOp $R9 $R9 + 1
    ${Loop}
    StrCpy $R4 1
  FunctionEnd
!macroend
!insertmacro RecordFunctions ""
!insertmacro RecordFunctions "un."

; $R0: the first file of the installation that is there and cannot be opened for writing.
Function WritableOrAbsent
  ${If} $R0 == ""
  ${AndIf} ${FileExists} "$INSTDIR\$R1"
    ClearErrors
    FileOpen $R2 "$INSTDIR\$R1" a
    ${If} ${Errors}
      StrCpy $R0 "$INSTDIR\$R1"
    ${Else}
      FileClose $R2
    ${EndIf}
  ${EndIf}
FunctionEnd

; The record of this installation: the package's files and the uninstaller, and the files of an
; earlier installation's record that are still there and that this package does not have.
Function WriteRecord
  ClearErrors
  FileOpen $R6 "$INSTDIR\${RECORD}.new" w
  ${If} ${Errors}
    SetErrorLevel 2
    Abort "Non è possibile scrivere il file $INSTDIR\${RECORD}."
  ${EndIf}
  FileWrite $R6 "Velbrina $MultiUser.InstallMode$\r$\n"
  !insertmacro VelbrinaEachFile RecordLine
  StrCpy $R1 "uninstall.exe"
  Call RecordLine
  ClearErrors
  FileOpen $R5 "$INSTDIR\${RECORD}" r
  ${IfNot} ${Errors}
    FileRead $R5 $R3
    ${Do}
      ClearErrors
      FileRead $R5 $R3
      ${If} ${Errors}
        ${Break}
      ${EndIf}
      Call TrimLine
      Call SafeName
      ${If} $R4 == 1
      ${AndIf} ${FileExists} "$INSTDIR\$R3"
        Call InPackage
        ${If} $R4 != 1
          FileWrite $R6 "$R3$\r$\n"
        ${EndIf}
      ${EndIf}
    ${Loop}
    FileClose $R5
  ${EndIf}
  FileClose $R6
  Delete "$INSTDIR\${RECORD}"
  Rename "$INSTDIR\${RECORD}.new" "$INSTDIR\${RECORD}"
FunctionEnd

Function RecordLine
  FileWrite $R6 "$R1$\r$\n"
FunctionEnd

; $R4 is 1 when $R3 is a file this installation writes.
Function InPackage
  StrCpy $R4 ""
  StrCpy $R1 "uninstall.exe"
  Call SameAsLine
  StrCpy $R1 "${RECORD}"
  Call SameAsLine
  !insertmacro VelbrinaEachFile SameAsLine
FunctionEnd

Function SameAsLine
  ${If} $R1 == $R3
    StrCpy $R4 1
  ${EndIf}
FunctionEnd

; Whether $INSTDIR lies in Program Files, whose rights an installation there inherits: $R2 is 1.
Function InProgramFiles
  StrCpy $R2 ""
  ${ForEach} $R3 0 1 + 1
    ${If} $R3 == 0
      StrCpy $R4 "$PROGRAMFILES64\"
    ${Else}
      StrCpy $R4 "$PROGRAMFILES32\"
    ${EndIf}
    StrLen $R5 $R4
    StrCpy $R6 "$INSTDIR\" $R5
    ${If} $R6 == $R4
      StrCpy $R2 1
    ${EndIf}
  ${Next}
FunctionEnd

; Runs icacls on $INSTDIR with the arguments $R3; its status in $R2 ("0" when it succeeded).
Function Icacls
  DetailPrint "icacls $\"$INSTDIR$\" $R3"
  nsExec::ExecToLog '"$SYSDIR\icacls.exe" "$INSTDIR" $R3'
  Pop $R2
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

; The files of the record that are not the package's (an earlier version's): removed as
; VelbrinaRemoveFiles removes the package's, with their folders if empty; $R0 becomes the first
; one still there.
Function un.RemoveRecorded
  ClearErrors
  FileOpen $R5 "$INSTDIR\${RECORD}" r
  ${If} ${Errors}
    Return
  ${EndIf}
  FileRead $R5 $R3
  ${Do}
    ClearErrors
    FileRead $R5 $R3
    ${If} ${Errors}
      ${Break}
    ${EndIf}
    Call un.TrimLine
    Call un.SafeName
    ${If} $R4 != 1
    ${OrIf} $R3 == "uninstall.exe"
    ${OrIf} ${FileExists} "$INSTDIR\$R3\*.*"
      ${Continue}
    ${EndIf}
    Delete "$INSTDIR\$R3"
    ${If} ${FileExists} "$INSTDIR\$R3"
    ${AndIf} $R0 == ""
      StrCpy $R0 "$INSTDIR\$R3"
    ${EndIf}
    ; Its folders, innermost first.
    ${Do}
      StrLen $R6 $R3
      ${DoWhile} $R6 > 0
        IntOp $R6 $R6 - 1
        StrCpy $R7 $R3 1 $R6
        ${If} $R7 == "\"
          ${Break}
        ${EndIf}
      ${Loop}
      ${If} $R6 <= 0
        ${Break}
      ${EndIf}
      StrCpy $R3 $R3 $R6
      RMDir "$INSTDIR\$R3"
    ${Loop}
  ${Loop}
  FileClose $R5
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
  ; While the program runs, Windows keeps velbrina.exe open, and another program may keep one of
  ; the files open: nothing is written while a file of the installation cannot be (the old
  ; program with new libraries would be neither installation).
  retry:
  StrCpy $R0 ""
  StrCpy $R1 "velbrina.exe"
  Call WritableOrAbsent
  ${If} $R0 != ""
    MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION \
      "Velbrina è ancora aperto.$\r$\nChiudi il programma e scegli Riprova, oppure scegli Annulla per interrompere l’installazione senza cambiare nulla." \
      /SD IDCANCEL IDRETRY retry
    Goto in_use
  ${EndIf}
  StrCpy $R1 "uninstall.exe"
  Call WritableOrAbsent
  StrCpy $R1 "${RECORD}"
  Call WritableOrAbsent
  !insertmacro VelbrinaEachFile WritableOrAbsent
  ${If} $R0 != ""
    MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION \
      "Non è possibile scrivere il file:$\r$\n$R0$\r$\nForse è aperto in un altro programma. Chiudilo e scegli Riprova, oppure scegli Annulla per interrompere l’installazione senza cambiare nulla." \
      /SD IDCANCEL IDRETRY retry
    Goto in_use
  ${EndIf}

  ; For all users outside Program Files, the folder gets Program Files' rights before anything is
  ; written into it: administrators and SYSTEM change it, users read and run it. Named by SID,
  ; which no language of Windows names otherwise; the owner too, since a user who made the folder
  ; beforehand could otherwise change its rights again.
  ${If} $MultiUser.InstallMode == AllUsers
    Call InProgramFiles
    ${If} $R2 != 1
      StrCpy $R1 ""
      ${IfNot} ${FileExists} "$INSTDIR\*.*"
        StrCpy $R1 made
      ${EndIf}
      CreateDirectory "$INSTDIR"
      StrCpy $R3 "/setowner *S-1-5-32-544"
      Call Icacls
      ${If} $R2 == 0
        StrCpy $R3 "/inheritance:r /grant:r *S-1-5-32-544:(OI)(CI)F *S-1-5-18:(OI)(CI)F *S-1-5-32-545:(OI)(CI)RX"
        Call Icacls
      ${EndIf}
      ${If} $R2 != 0
        ${If} $R1 == made
          RMDir "$INSTDIR"
        ${EndIf}
        SetErrorLevel 7
        MessageBox MB_OK|MB_ICONSTOP \
          "Non è stato possibile dare alla cartella$\r$\n$INSTDIR$\r$\ni diritti della cartella Programmi (icacls: $R2). Velbrina non è stato installato." \
          /SD IDOK
        StrCpy $InstallEnd "Installazione interrotta"
        Abort "Installazione interrotta: i diritti della cartella non sono stati impostati."
      ${EndIf}
    ${EndIf}
  ${EndIf}

  !insertmacro VelbrinaInstallFiles
  WriteUninstaller "$INSTDIR\uninstall.exe"
  Call WriteRecord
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
  ; In KiB, as Apps shows it: the package's files.
  SectionGetSize 0 $R2
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "EstimatedSize" $R2
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "NoRepair" 1
  Return

  in_use:
  SetErrorLevel 3
  StrCpy $InstallEnd "Installazione interrotta"
  Abort "${INSTALL_STOPPED}"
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
    Call un.RemoveRecorded
    ${If} $R0 == ""
      ${Break}
    ${EndIf}
    MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION \
      "Non è possibile rimuovere il file:$\r$\n$R0$\r$\nForse è aperto in un altro programma. Chiudilo e scegli Riprova, oppure scegli Annulla: Velbrina resterà tra le app installate finché i suoi file non saranno rimossi." \
      /SD IDCANCEL IDRETRY +2
    Goto in_use
  ${Loop}

  Delete "$INSTDIR\${RECORD}"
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
