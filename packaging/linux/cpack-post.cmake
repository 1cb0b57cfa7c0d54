# Run by cpack after each package is made (CPACK_POST_BUILD_SCRIPTS): rewrites the TGZ with its
# entries in name order, and the DEB without the umask's modes and the file system's folder sizes
# (packaging/archive.py), so that both hold the same bytes wherever they are made.
foreach(file IN LISTS CPACK_PACKAGE_FILES)
  if(file MATCHES "\\.tar\\.gz$")
    set(kind tgz)
  elseif(file MATCHES "\\.deb$")
    set(kind deb)
  else()
    continue()
  endif()
  execute_process(COMMAND "${CPACK_VELBRINA_PYTHON}" "${CPACK_VELBRINA_ARCHIVE}" ${kind} "${file}"
                  RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "rewriting ${file} failed")
  endif()
endforeach()
