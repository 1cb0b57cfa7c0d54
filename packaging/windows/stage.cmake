# Lays out the Windows files of Velbrina in STAGE from MANIFEST (lines "folder|file", written by
# CMakeLists.txt beside this script), strips every program and library, and checks that every DLL
# they import is either laid out here too or part of Windows (system-dlls.txt), writes their PE
# checksums (PE_CHECKSUM, run by PYTHON) and signs every one of them with SIGN (which does nothing
# without a certificate). Writes NSIS_FILES, the installer's lines that install and remove
# exactly these files.
#   cmake -DMANIFEST=... -DSTAGE=... -DSTRIP=... -DOBJDUMP=... -DNSIS_FILES=... -DSIGN=...
#         -DPYTHON=... -DPE_CHECKSUM=... -P stage.cmake
cmake_minimum_required(VERSION 3.21)

foreach(var MANIFEST STAGE STRIP OBJDUMP NSIS_FILES SIGN PYTHON PE_CHECKSUM)
  if(NOT ${var})
    message(FATAL_ERROR "stage.cmake: ${var} is not set")
  endif()
endforeach()

file(REMOVE_RECURSE "${STAGE}")
file(MAKE_DIRECTORY "${STAGE}")
file(STRINGS "${MANIFEST}" rules ENCODING UTF-8)
set(laid_out)  # paths inside STAGE, with forward slashes
foreach(rule IN LISTS rules)
  string(REPLACE "|" ";" rule "${rule}")
  list(GET rule 0 folder)
  list(GET rule 1 source)
  if(NOT EXISTS "${source}")
    message(FATAL_ERROR "stage.cmake: ${source} is missing")
  endif()
  get_filename_component(name "${source}" NAME)
  if(folder STREQUAL ".")
    set(target "${name}")
  else()
    set(target "${folder}/${name}")
    file(MAKE_DIRECTORY "${STAGE}/${folder}")
  endif()
  file(COPY_FILE "${source}" "${STAGE}/${target}")
  list(APPEND laid_out "${target}")
endforeach()

file(STRINGS "${CMAKE_CURRENT_LIST_DIR}/system-dlls.txt" system_dlls REGEX "^[^#]")
string(TOLOWER "${system_dlls}" system_dlls)
set(present)
foreach(target IN LISTS laid_out)
  get_filename_component(name "${target}" NAME)
  string(TOLOWER "${name}" name)
  list(APPEND present "${name}")
endforeach()

set(missing)
set(programs)
foreach(target IN LISTS laid_out)
  if(NOT target MATCHES "\\.(exe|dll)$")
    continue()
  endif()
  list(APPEND programs "${STAGE}/${target}")
  execute_process(COMMAND "${STRIP}" --strip-unneeded "${STAGE}/${target}" RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "stage.cmake: stripping ${target} failed")
  endif()
  # strip's checksum of a file of odd length is not the one osslsigncode reads: written anew.
  execute_process(COMMAND "${PYTHON}" "${PE_CHECKSUM}" "${STAGE}/${target}" RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "stage.cmake: writing the checksum of ${target} failed")
  endif()
  execute_process(COMMAND "${OBJDUMP}" -p "${STAGE}/${target}" OUTPUT_VARIABLE headers
                  RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "stage.cmake: ${OBJDUMP} cannot read ${target}")
  endif()
  string(REGEX MATCHALL "DLL Name: [^\r\n]+" imports "${headers}")
  foreach(import IN LISTS imports)
    string(REGEX REPLACE "^DLL Name: " "" dll "${import}")
    string(TOLOWER "${dll}" dll)
    if(NOT dll IN_LIST present AND NOT dll IN_LIST system_dlls)
      list(APPEND missing "${target} imports ${dll}")
    endif()
  endforeach()
endforeach()
if(missing)
  list(JOIN missing "\n  " missing)
  message(FATAL_ERROR "stage.cmake: DLLs that are neither laid out nor part of Windows:\n  ${missing}")
endif()

# Signed after stripping, which would otherwise break the signatures.
execute_process(COMMAND ${SIGN} ${programs} RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "stage.cmake: signing the programs and DLLs failed")
endif()

# The installer: each file into its folder. VelbrinaEachFile calls a function of the installer or
# the uninstaller once for each file, its path in $R1; VelbrinaEachFolder likewise for each folder
# that holds some, the innermost first. The uninstaller removes these files and folders, and no
# other: names taken as they stand (NSIS's Delete reads * and ? as wildcards, none may hold one).
set(install_lines "")
set(each_lines "")
set(folders)
foreach(target IN LISTS laid_out)
  if(target MATCHES "[*?]")
    message(FATAL_ERROR "stage.cmake: ${target}: a name with * or ? would be a wildcard to NSIS")
  endif()
  string(REPLACE "/" "\\" windows "${target}")
  get_filename_component(folder "${target}" DIRECTORY)
  if(folder)
    string(REPLACE "/" "\\" windows_folder "${folder}")
    string(APPEND install_lines "  SetOutPath \"$INSTDIR\\${windows_folder}\"\n")
    # Each folder and the ones above it.
    while(folder)
      list(APPEND folders "${folder}")
      get_filename_component(folder "${folder}" DIRECTORY)
    endwhile()
  else()
    string(APPEND install_lines "  SetOutPath \"$INSTDIR\"\n")
  endif()
  string(APPEND install_lines "  File \"${STAGE}/${target}\"\n")
  string(APPEND each_lines "  StrCpy $R1 \"${windows}\"\n  Call \${function}\n")
endforeach()
list(REMOVE_DUPLICATES folders)
# The innermost first: in reverse order of their names, a folder comes before the one holding it.
list(SORT folders)
list(REVERSE folders)
set(folder_lines "")
foreach(folder IN LISTS folders)
  string(REPLACE "/" "\\" windows_folder "${folder}")
  string(APPEND folder_lines "  StrCpy $R1 \"${windows_folder}\"\n  Call \${function}\n")
endforeach()
file(WRITE "${NSIS_FILES}"
  "; Written by stage.cmake: the files of the package.\n"
  "!macro VelbrinaInstallFiles\n${install_lines}  SetOutPath \"$INSTDIR\"\n!macroend\n"
  "!macro VelbrinaEachFile function\n${each_lines}!macroend\n"
  "!macro VelbrinaEachFolder function\n${folder_lines}!macroend\n")
