; The pages of the installer and the uninstaller and their Italian texts, included by
; velbrina.nsi after MultiUser.nsh.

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

!define STOPPED "Disinstallazione interrotta: i file di Velbrina sono ancora in uso."
!define INSTALL_STOPPED "Installazione interrotta: i file di Velbrina sono ancora in uso."
!define STILL_OPEN "Velbrina è ancora aperto.$\r$\nChiudi il programma e scegli Riprova, oppure scegli Annulla"
