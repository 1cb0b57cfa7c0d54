; The rights of a folder for all users outside Program Files, included by velbrina.nsi.
;
; Program Files lets administrators and SYSTEM change what it holds and users read and run it. A
; folder elsewhere is given the same rights in the call that makes it, so that it has no moment
; with its parent's: at the root of C: any authenticated user may add files to a folder that
; inherits them (a version.dll that velbrina.exe would load from its own folder). A folder that is
; there already is taken only if it is empty and its owner and entries let no one else change it.

; Owner Administrators; the entries of Program Files, kept from the parent's (protected):
; Administrators and SYSTEM full control, Users read and run (FILE_GENERIC_READ | _EXECUTE), for
; the folder, its folders and its files.
!define FOLDER_RIGHTS "O:BAD:PAI(A;OICI;FA;;;BA)(A;OICI;FA;;;SY)(A;OICI;0x1200a9;;;BU)"
; What an entry for anyone else may allow: reading and running (FILE_GENERIC_READ,
; FILE_GENERIC_EXECUTE, GENERIC_READ, GENERIC_EXECUTE); the other bits of an access mask.
!define OTHER_RIGHTS 0x5FEDFF56
; Well-known SIDs (WELL_KNOWN_SID_TYPE): SYSTEM, Administrators.
!define WinLocalSystemSid 22
!define WinBuiltinAdministratorsSid 26

; $R2 is 1 when $INSTDIR lies in Program Files, whose rights an installation there inherits: its
; full path compared with theirs, a folder at a time.
Function InProgramFiles
  Push $R0
  Push $R3
  Push $R4
  StrCpy $R2 ""
  ${ForEach} $R3 0 1 + 1
    ${If} $R3 == 0
      StrCpy $R0 $PROGRAMFILES64
    ${Else}
      StrCpy $R0 $PROGRAMFILES32
    ${EndIf}
    Call FullPath
    StrLen $R4 "$R0\"
    StrCpy $R4 "$INSTDIR\" $R4
    ${If} $R0 != ""
    ${AndIf} $R4 == "$R0\"
      StrCpy $R2 1
    ${EndIf}
  ${Next}
  Pop $R4
  Pop $R3
  Pop $R0
FunctionEnd

; $R2 is 1 when the owner of the folder $R0 is Administrators or SYSTEM and no entry of its
; access list lets anyone else change it (an entry of theirs may only let them read and run).
Function RightsSound
  Push $R3
  Push $R4
  Push $R5
  Push $R6
  Push $R7
  Push $R8
  Push $R9
  StrCpy $R2 ""
  ; SE_FILE_OBJECT; OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION
  System::Call 'advapi32::GetNamedSecurityInfoW(w R0, i 1, i 5, *p .R3, p 0, *p .R4, p 0, *p .R5) i .R6'
  ${If} $R6 <> 0
    Goto done
  ${EndIf}
  System::Call 'advapi32::IsWellKnownSid(p R3, i ${WinBuiltinAdministratorsSid}) i .R6'
  System::Call 'advapi32::IsWellKnownSid(p R3, i ${WinLocalSystemSid}) i .R7'
  ; No access list at all lets everyone do everything.
  ${If} $R6 = 0
  ${AndIf} $R7 = 0
  ${OrIf} $R4 P= 0
    Goto free
  ${EndIf}
  ; ACL: revision, padding, size, the number of entries.
  System::Call '*$R4(&i1, &i1, &i2, &i2 .R6)'
  StrCpy $R7 0
  ${DoWhile} $R7 < $R6
    System::Call 'advapi32::GetAce(p R4, i R7, *p .R8) i .R9'
    ${If} $R9 = 0
      Goto free
    ${EndIf}
    ; ACE_HEADER (type, flags, size), then the access mask and the SID.
    System::Call '*$R8(&i1 .R9, &i1, &i2, i .R3)'
    ; An entry that denies takes nothing away from safety; any kind but allowing and denying
    ; (0 and 1) is not one a folder's list should hold.
    ${If} $R9 = 0
      IntOp $R8 $R8 + 8
      System::Call 'advapi32::IsWellKnownSid(p R8, i ${WinBuiltinAdministratorsSid}) i .R9'
      ${If} $R9 = 0
        System::Call 'advapi32::IsWellKnownSid(p R8, i ${WinLocalSystemSid}) i .R9'
      ${EndIf}
      IntOp $R3 $R3 & ${OTHER_RIGHTS}
      ${If} $R9 = 0
      ${AndIf} $R3 <> 0
        Goto free
      ${EndIf}
    ${ElseIf} $R9 <> 1
      Goto free
    ${EndIf}
    IntOp $R7 $R7 + 1
  ${Loop}
  StrCpy $R2 1
  free:
  System::Call 'kernel32::LocalFree(p R5)'
  done:
  Pop $R9
  Pop $R8
  Pop $R7
  Pop $R6
  Pop $R5
  Pop $R4
  Pop $R3
FunctionEnd

; Makes $INSTDIR and the folders above it that are not there yet ($CreatedFolders of them, see
; FindMissing), outermost first, each with Program Files' rights. $R2 is 0 when all were made,
; else the error of the one that could not be (one that is there by now among them: a folder
; another account made since it was checked is not taken); the ones made are then removed again.
Function MakeFoldersWithRights
  Push $R0
  Push $R1
  Push $R3
  Push $R4
  Push $R5
  System::Call 'advapi32::ConvertStringSecurityDescriptorToSecurityDescriptorW(w "${FOLDER_RIGHTS}", i 1, *p .R3, p 0) i .R2 ?e'
  Pop $R4
  ${If} $R2 = 0
    StrCpy $R2 $R4
    Goto done
  ${EndIf}
  ; SECURITY_ATTRIBUTES (64-bit): its size, the descriptor, not inherited by child processes. The
  ; System plug-in lays out a structure's members without padding: the pointer's alignment and
  ; the structure's are written out.
  System::Call '*(i 24, i 0, p R3, i 0, i 0) p .R4'
  StrCpy $R2 0
  StrCpy $R5 $CreatedFolders
  ${DoWhile} $R5 > 0
    StrCpy $R1 $R5
    Call Ancestor
    System::Call 'kernel32::CreateDirectoryW(w R0, p R4) i .R1 ?e'
    Pop $R2
    ${If} $R1 = 0
      ${Break}
    ${EndIf}
    StrCpy $R2 0
    IntOp $R5 $R5 - 1
  ${Loop}
  System::Free $R4
  System::Call 'kernel32::LocalFree(p R3)'
  ${If} $R2 <> 0
    ; The ones made, innermost first.
    ${DoWhile} $R5 < $CreatedFolders
      IntOp $R5 $R5 + 1
      StrCpy $R1 $R5
      Call Ancestor
      RMDir $R0
    ${Loop}
  ${EndIf}
  done:
  Pop $R5
  Pop $R4
  Pop $R3
  Pop $R1
  Pop $R0
FunctionEnd
