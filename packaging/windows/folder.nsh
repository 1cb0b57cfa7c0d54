; The installation folder and its checks, included by velbrina.nsi: the folder given with /D=,
; its form and what it holds, and the folders to make for it. A folder it cannot honour is
; refused, never replaced by another; the folder is used by its full path, as Windows names it,
; stored so in the installation's entry and compared so.

; The longest path Windows opens or starts a program from (MAX_PATH, less its closing NUL): the
; uninstall command of a longer folder cannot be started.
!define MAX_PATH_CHARS 259
; The record of the files an earlier build of this installer wrote: removed, never read.
!define EARLIER_RECORD "uninstall.txt"

; The folder given with /D=, unquoted or quoted; empty without it.
Var ChosenFolder
; Why the folder cannot be used, in the words of the box that says so (empty when it can), and
; the exit status that says so.
Var Problem
Var ProblemStatus
; 1 when the folder holds an installation of this mode: this mode's entry names it.
Var Earlier
; How many folders, $INSTDIR and those above it, the installation made: the uninstaller removes
; them again where they are empty.
Var CreatedFolders

Function RefuseProblem
  ${If} $Problem != ""
    MessageBox MB_OK|MB_ICONSTOP "$Problem" /SD IDOK
    SetErrorLevel $ProblemStatus
    Quit
  ${EndIf}
FunctionEnd

; $R0 is 1 when a word of the command line is /S, wherever it stands: NSIS reads its switches
; only before /D= (the rest of the line is the folder), and a run asked to be silent must never
; wait for a click, not even on the box that refuses such a folder.
Function SilentAsked
  Push $R1
  Push $R2
  Push $R3
  System::Call "kernel32::GetCommandLineW() t .R1"
  StrCpy $R1 "$R1 "
  StrLen $R3 $R1
  StrCpy $R0 ""
  StrCpy $R2 0
  ${DoWhile} $R2 < $R3
    StrCpy $R0 $R1 4 $R2
    ${If} $R0 S== " /S "
      StrCpy $R0 1
      ${Break}
    ${EndIf}
    StrCpy $R0 ""
    IntOp $R2 $R2 + 1
  ${Loop}
  Pop $R3
  Pop $R2
  Pop $R1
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

!define NOT_IN "Velbrina non può essere installato nella cartella$\r$\n$R0$\r$\nperché"

; The folder $R0 as Windows names it, in $R0: its full path. Sets $Problem and $ProblemStatus (4)
; for a folder that Windows does not read as one, or reads as another: not a full path (C:\… or
; \\server\share\…), a drive or share root, a forward slash (also what is left of /D= not given
; last: NSIS reads the rest of the line as the folder), a component "." or "..", a character no
; name may hold, a device's name (CON, NUL, COM1.txt, …), a folder named with a closing point or
; blank (the last one loses them: C:\X. is C:\X). \\?\C:\… and \\?\UNC\… are read as C:\… and
; \\server\….
Function FolderForm
  Push $R1
  Push $R2
  Push $R3
  Push $R4
  Push $R5
  Push $R6
  Push $R7
  ; "C:\Cartella\" is "C:\Cartella"; a drive root is then "C:", refused below.
  ${Do}
    StrCpy $R2 $R0 1 -1
    ${If} $R2 != "\"
      ${Break}
    ${EndIf}
    StrCpy $R0 $R0 -1
  ${Loop}
  StrCpy $R2 $R0 4
  ${If} $R2 == "\\?\"
    StrCpy $R3 $R0 4 4
    StrCpy $R4 $R0 2 5
    ${If} $R3 == "UNC\"
      StrCpy $R0 $R0 "" 8
      StrCpy $R0 "\\$R0"
    ${ElseIf} $R4 == ":\"
      StrCpy $R0 $R0 "" 4
    ${Else}
      StrCpy $R2 "\\.\"
    ${EndIf}
  ${EndIf}
  ${If} $R2 == "\\.\"
    StrCpy $Problem "${NOT_IN} non è il percorso di una cartella ma di un dispositivo o di un volume: indicala con la lettera dell’unità, per esempio C:\Programmi\Velbrina."
    StrCpy $ProblemStatus 4
    Goto done
  ${EndIf}
  Call CheckForm
  ${If} $Problem == ""
    Call CheckNames
  ${EndIf}
  ${If} $Problem == ""
    StrCpy $R1 $R0
    Call FullPath
    StrCpy $R2 $R0 4
    ${If} $R0 == ""
    ${OrIf} $R2 == "\\.\"
    ${OrIf} $R2 == "\\?\"
      StrCpy $R0 $R1
      StrCpy $Problem "${NOT_IN} Windows non la legge come una cartella. Indica un’altra cartella, per esempio C:\Programmi\Velbrina."
      StrCpy $ProblemStatus 4
    ${Else}
      ; What the full path has become (C:\... is C:\) is checked again.
      Call CheckForm
    ${EndIf}
  ${EndIf}
  done:
  Pop $R7
  Pop $R6
  Pop $R5
  Pop $R4
  Pop $R3
  Pop $R2
  Pop $R1
FunctionEnd

; The form of $R0: a full path with back slashes, not a drive or share root. $R6: where its
; first component starts.
Function CheckForm
  StrLen $R3 $R0
  StrCpy $R2 0
  ${DoWhile} $R2 < $R3
    StrCpy $R4 $R0 1 $R2
    ${If} $R4 == "/"
      StrCpy $Problem "${NOT_IN} contiene il carattere /: i percorsi di Windows si scrivono con \, e /D= va indicato per ultimo sulla riga di comando."
      StrCpy $ProblemStatus 4
      Return
    ${EndIf}
    IntOp $R2 $R2 + 1
  ${Loop}
  StrCpy $R4 $R0 2
  StrCpy $R5 $R0 1 1
  ${If} $R4 == "\\"
    ; \\server\share\folder: two more back slashes at least.
    StrCpy $R7 0
    StrCpy $R2 2
    ${DoWhile} $R2 < $R3
      StrCpy $R4 $R0 1 $R2
      IntOp $R2 $R2 + 1
      ${If} $R4 == "\"
        IntOp $R7 $R7 + 1
        ${If} $R7 == 2
          StrCpy $R6 $R2
        ${EndIf}
      ${EndIf}
    ${Loop}
    ${If} $R7 < 2
      StrCpy $Problem "${NOT_IN} è la radice di una condivisione: indica una sua cartella, per esempio $R0\Velbrina."
      StrCpy $ProblemStatus 4
    ${EndIf}
  ${ElseIf} $R5 == ":"
  ${AndIf} $R3 == 2
    StrCpy $Problem "Velbrina non può essere installato nella cartella$\r$\n$R0\$\r$\nperché è la radice di un’unità: indica una sua cartella, per esempio $R0\Velbrina."
    StrCpy $ProblemStatus 4
  ${Else}
    StrCpy $R4 $R0 2 1
    StrCpy $R6 3
    ${If} $R4 != ":\"
      StrCpy $Problem "${NOT_IN} non è un percorso completo: indicala con la lettera dell’unità, per esempio C:\Programmi\Velbrina."
      StrCpy $ProblemStatus 4
    ${EndIf}
  ${EndIf}
FunctionEnd

; Characters no name of a file or folder may hold on Windows: < > : " | ? * and the control
; characters.
!define FORBIDDEN '<>:"|?*${U+1}${U+2}${U+3}${U+4}${U+5}${U+6}${U+7}${U+8}${U+9}${U+A}${U+B}${U+C}${U+D}${U+E}${U+F}${U+10}${U+11}${U+12}${U+13}${U+14}${U+15}${U+16}${U+17}${U+18}${U+19}${U+1A}${U+1B}${U+1C}${U+1D}${U+1E}${U+1F}'
; What follows COM or LPT in a device's name.
!define PORT_NUMBERS "0123456789¹²³"

Var CharList
Var Char
; $Char (one character) is among $CharList: 1, else "".
Var CharFound

Function CharIn
  Push $R0
  Push $R1
  StrCpy $CharFound ""
  StrLen $R0 $CharList
  ${DoWhile} $R0 > 0
    IntOp $R0 $R0 - 1
    StrCpy $R1 $CharList 1 $R0
    ${If} $R1 S== $Char
      StrCpy $CharFound 1
      ${Break}
    ${EndIf}
  ${Loop}
  Pop $R1
  Pop $R0
FunctionEnd

; The components of $R0 from $R6 on (CheckForm): none is "." or "..", holds a character that no
; name may hold, is a device's name, or, but for the last, ends with a point or a blank.
Function CheckNames
  StrCpy $R3 $R6
  StrLen $R4 $R0
  ${DoWhile} $R3 <= $R4
    ; $R5: the component from $R3 to the next back slash or the end; $R3 then the next one's.
    StrCpy $R2 $R3
    ${Do}
      StrCpy $R5 $R0 1 $R2
      ${If} $R5 == "\"
      ${OrIf} $R5 == ""
        ${Break}
      ${EndIf}
      IntOp $R2 $R2 + 1
    ${Loop}
    IntOp $R5 $R2 - $R3
    StrCpy $R5 $R0 $R5 $R3
    IntOp $R3 $R2 + 1
    ${If} $R5 == "."
    ${OrIf} $R5 == ".."
      StrCpy $Problem "${NOT_IN} contiene «$R5»: indica la cartella con il suo percorso completo, senza «.» e «..»."
      StrCpy $ProblemStatus 4
      Return
    ${EndIf}
    StrCpy $CharList '${FORBIDDEN}'
    StrLen $R7 $R5
    StrCpy $R2 0
    ${DoWhile} $R2 < $R7
      StrCpy $Char $R5 1 $R2
      Call CharIn
      ${If} $CharFound == 1
        StrCpy $CharList '<>:"|?*'
        Call CharIn
        ${If} $CharFound == 1
          StrCpy $R1 "il carattere $Char"
        ${Else}
          StrCpy $R1 "un carattere di controllo"
        ${EndIf}
        StrCpy $Problem "${NOT_IN} contiene $R1, che Windows non ammette nel nome di una cartella."
        StrCpy $ProblemStatus 4
        Return
      ${EndIf}
      IntOp $R2 $R2 + 1
    ${Loop}
    ; A device's name, with any extension and blanks before it (NUL.txt, "COM1 .log"): $R1 is
    ; the name before the first point, less its closing blanks.
    StrCpy $R2 0
    ${Do}
      StrCpy $R1 $R5 1 $R2
      ${If} $R1 == "."
      ${OrIf} $R1 == ""
        ${Break}
      ${EndIf}
      IntOp $R2 $R2 + 1
    ${Loop}
    StrCpy $R1 $R5 $R2
    ${Do}
      StrCpy $R2 $R1 1 -1
      ${If} $R2 != " "
        ${Break}
      ${EndIf}
      StrCpy $R1 $R1 -1
    ${Loop}
    StrCpy $R2 ""
    ${If} $R1 == "CON"
    ${OrIf} $R1 == "PRN"
    ${OrIf} $R1 == "AUX"
    ${OrIf} $R1 == "NUL"
    ${OrIf} $R1 == "CONIN$$"
    ${OrIf} $R1 == "CONOUT$$"
      StrCpy $R2 device
    ${EndIf}
    StrLen $R7 $R1
    StrCpy $Char $R1 3
    ${If} $Char == "COM"
    ${OrIf} $Char == "LPT"
    ${AndIf} $R7 == 4
      StrCpy $CharList "${PORT_NUMBERS}"
      StrCpy $Char $R1 1 3
      Call CharIn
      ${If} $CharFound == 1
        StrCpy $R2 device
      ${EndIf}
    ${EndIf}
    ${If} $R2 == device
      StrCpy $Problem "${NOT_IN} «$R5» è il nome di un dispositivo di Windows, non di una cartella: scegli un altro nome."
      StrCpy $ProblemStatus 4
      Return
    ${EndIf}
    ; Windows takes the closing points and blanks off the last name only (C:\X. is C:\X).
    ${If} $R3 <= $R4
      StrCpy $R2 $R5 1 -1
      ${If} $R2 == "."
      ${OrIf} $R2 == " "
        StrCpy $Problem "${NOT_IN} il nome «$R5» finisce con un punto o uno spazio, che Windows toglie: indica la cartella senza."
        StrCpy $ProblemStatus 4
        Return
      ${EndIf}
    ${EndIf}
  ${Loop}
FunctionEnd

; Whether Velbrina may be installed in $INSTDIR: its form (and $INSTDIR as its full path), the
; length of its files' paths, what it holds. Sets $Problem and $ProblemStatus when it may not.
Function CheckFolder
  StrCpy $Problem ""
  StrCpy $R0 $INSTDIR
  Call FolderForm
  ${If} $Problem != ""
    Return
  ${EndIf}
  StrCpy $INSTDIR $R0
  StrCpy $R9 0
  StrCpy $R1 "uninstall.exe"
  Call LongestPath
  !insertmacro VelbrinaEachFile LongestPath
  ${If} $R9 > ${MAX_PATH_CHARS}
    StrCpy $Problem "Il percorso della cartella$\r$\n$INSTDIR$\r$\nè troppo lungo: con i file di Velbrina supererebbe i ${MAX_PATH_CHARS} caratteri con cui Windows apre i file e avvia la disinstallazione. Scegli una cartella con un percorso più breve."
    StrCpy $ProblemStatus 4
    Return
  ${EndIf}
  Call CheckContents
FunctionEnd

; Leaving the folder page: a folder that cannot be used is named in a box, and the page stays.
Function DirectoryLeave
  Call CheckFolder
  ${If} $Problem != ""
    MessageBox MB_OK|MB_ICONEXCLAMATION "$Problem"
    Abort
  ${EndIf}
FunctionEnd

; $R9: the longest path of a file of the installation, $R1 among them.
Function LongestPath
  StrLen $R2 "$INSTDIR\$R1"
  ${If} $R2 > $R9
    StrCpy $R9 $R2
  ${EndIf}
FunctionEnd

; The folder must be new or empty, or hold an installation of the same mode, which this mode's
; entry in the registry names (an entry other accounts cannot write, not a file in the folder):
; no file of another program is overwritten, and none is removed by the uninstaller. Nothing is
; written through a link inside it. For all users outside Program Files, a folder that is there
; must have rights that let no one else change it.
Function CheckContents
  StrCpy $Earlier ""
  StrCpy $R0 $INSTDIR
  System::Call 'kernel32::GetFileAttributesW(w R0) i .R2'
  ${If} $R2 = -1
    ; New: made for all users with its rights in the same call.
    Return
  ${EndIf}
  IntOp $R3 $R2 & ${FILE_ATTRIBUTE_DIRECTORY}
  IntOp $R2 $R2 & ${FILE_ATTRIBUTE_REPARSE_POINT}
  ${If} $R3 = 0
    StrCpy $Problem "Velbrina non può essere installato in$\r$\n$INSTDIR$\r$\nperché è un file, non una cartella. Scegli una cartella vuota o nuova."
    StrCpy $ProblemStatus 6
    Return
  ${ElseIf} $R2 <> 0
    StrCpy $Problem "Velbrina non può essere installato in$\r$\n$INSTDIR$\r$\nperché è un collegamento a un’altra cartella, che chi l’ha fatto potrebbe cambiare. Scegli una cartella vuota o nuova."
    StrCpy $ProblemStatus 4
    Return
  ${EndIf}
  ; $R4: this mode's entry names the folder; $R5: the other mode's does.
  Call EntryNames
  ${If} $MultiUser.InstallMode == AllUsers
    StrCpy $R4 $R2
    StrCpy $R5 $R3
  ${Else}
    StrCpy $R4 $R3
    StrCpy $R5 $R2
  ${EndIf}
  ${If} $R4 == 1
    StrCpy $Earlier 1
    StrCpy $R0 ""
    !insertmacro VelbrinaEachFile LinkOnTheWay
    ${If} $R0 != ""
      StrCpy $Problem "Nella cartella$\r$\n$INSTDIR$\r$\n«$R0» è un collegamento a un’altra cartella o a un altro file: Velbrina non scrive e non cancella attraverso un collegamento. Toglilo e installa di nuovo, oppure scegli un’altra cartella."
      StrCpy $ProblemStatus 6
      Return
    ${EndIf}
  ${ElseIf} $R5 == 1
  ${AndIf} $MultiUser.InstallMode == CurrentUser
    StrCpy $Problem "La cartella$\r$\n$INSTDIR$\r$\ncontiene un’installazione di Velbrina per tutti gli utenti di questo computer, e questa è solo per te. Scegli un’altra cartella, oppure installa di nuovo per tutti gli utenti."
    StrCpy $ProblemStatus 6
    Return
  ${ElseIf} $R5 == 1
    StrCpy $Problem "La cartella$\r$\n$INSTDIR$\r$\ncontiene un’installazione di Velbrina per un solo utente, e questa è per tutti gli utenti. Scegli un’altra cartella, oppure installa di nuovo solo per te."
    StrCpy $ProblemStatus 6
    Return
  ${Else}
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
      StrCpy $Problem "La cartella$\r$\n$INSTDIR$\r$\ncontiene già dei file che non sono stati installati da Velbrina, fra cui «$R2». Per non sovrascriverli né cancellarli poi disinstallando, scegli una cartella vuota o nuova."
      StrCpy $ProblemStatus 6
      Return
    ${EndIf}
  ${EndIf}
  ; For all users outside Program Files: the rights of a folder the installer did not make.
  ${If} $MultiUser.InstallMode == AllUsers
    Call InProgramFiles
    ${If} $R2 != 1
      ${If} $Earlier == 1
        Call EntryCreatedFolders
      ${Else}
        StrCpy $R2 0
      ${EndIf}
      ${If} $R2 < 1
        StrCpy $R0 $INSTDIR
        Call RightsSound
        ${If} $R2 != 1
          StrCpy $Problem "La cartella$\r$\n$INSTDIR$\r$\nesiste già e potrebbe essere cambiata da altri utenti: per tutti gli utenti, fuori da Programmi, Velbrina si installa in una cartella nuova, che crea con i diritti di Programmi (solo gli amministratori e il sistema possono cambiarla), oppure in una cartella vuota di proprietà degli amministratori o del sistema, che nessun altro può cambiare. Scegli una cartella nuova."
          StrCpy $ProblemStatus 7
          Return
        ${EndIf}
      ${EndIf}
    ${EndIf}
  ${EndIf}
FunctionEnd

; $R0 becomes $R1 when "$INSTDIR\$R1" is, or lies behind, a link (and $R0 was empty).
Function LinkOnTheWay
  ${If} $R0 == ""
    Call PathKind
    ${If} $R2 == link
      StrCpy $R0 $R1
    ${EndIf}
  ${EndIf}
FunctionEnd

; $CreatedFolders: how many folders, $INSTDIR and those above it below its drive or share, are
; not there yet (and are made by the installation).
Function FindMissing
  Push $R0
  Push $R1
  Push $R2
  ; $R1: the number of its components, the back slashes less the three of a share's root.
  StrLen $R2 $INSTDIR
  StrCpy $R1 0
  ${DoWhile} $R2 > 0
    IntOp $R2 $R2 - 1
    StrCpy $R0 $INSTDIR 1 $R2
    ${If} $R0 == "\"
      IntOp $R1 $R1 + 1
    ${EndIf}
  ${Loop}
  StrCpy $R0 $INSTDIR 2
  ${If} $R0 == "\\"
    IntOp $R1 $R1 - 3
  ${EndIf}
  StrCpy $CreatedFolders 0
  StrCpy $R0 $INSTDIR
  ${DoWhile} $CreatedFolders < $R1
    System::Call 'kernel32::GetFileAttributesW(w R0) i .R2'
    ${If} $R2 <> -1
      ${Break}
    ${EndIf}
    IntOp $CreatedFolders $CreatedFolders + 1
    Call Parent
  ${Loop}
  Pop $R2
  Pop $R1
  Pop $R0
FunctionEnd
