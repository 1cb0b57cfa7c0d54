# Run by cpack after each package is made (CPACK_POST_BUILD_SCRIPTS): rewrites the TGZ with its
# entries in name order, so that it holds the same bytes whatever file system it was made on.
foreach(file IN LISTS CPACK_PACKAGE_FILES)
  if(file MATCHES "\\.tar\\.gz$")
    execute_process(COMMAND "${CPACK_VELBRINA_PYTHON}" "${CPACK_VELBRINA_ARCHIVE}" tgz "${file}"
                    RESULT_VARIABLE rc)
    if(NOT rc EQUAL 0)
      message(FATAL_ERROR "putting the entries of ${file} in name order failed")
    endif()
  endif()
endforeach()
