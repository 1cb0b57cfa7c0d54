# Installs the build into WORK/prefix as an ordinary user and checks that it holds exactly the
# expected files. The prefix is left in place for the test of the installed program.
#
#   cmake -DSOURCE_DIR=... -DBUILD_DIR=... -DWORK=... -DAPP_ID=... -DUSER_ID=65534
#         -DAS_USER=.../tests/asuser/as-user.sh -P install_layout.cmake
#
# Run as root, the install runs as the user USER_ID (nobody), who may write only into WORK.
# cmake --install also writes install_manifest.txt into the build tree, which an ordinary user
# owns when it is their build: that one file is handed to the user first.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
set(prefix ${WORK}/prefix)
set(as_user)
if(NOT WIN32)
  execute_process(COMMAND id -u OUTPUT_VARIABLE uid OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(uid STREQUAL "0")
    # Root's umask may have closed the build or the checkout to others (077): no user could read
    # them, as no user reads another's closed build.
    execute_process(COMMAND stat -c %A ${BUILD_DIR}/cmake_install.cmake ${SOURCE_DIR}/CMakeLists.txt
                    OUTPUT_VARIABLE modes COMMAND_ERROR_IS_FATAL ANY)
    if(NOT modes MATCHES "^.......r..\n.......r..\n$")
      message("install_layout: skipped, the build or the checkout is closed to other users "
              "(built under root's umask 077)")
      file(WRITE ${WORK}/skipped "")
      return()
    endif()
    file(TOUCH ${BUILD_DIR}/install_manifest.txt)
    execute_process(COMMAND chown ${USER_ID}:${USER_ID} ${WORK} ${BUILD_DIR}/install_manifest.txt
                    COMMAND_ERROR_IS_FATAL ANY)
  endif()
  set(as_user ${AS_USER} ${USER_ID} ${SOURCE_DIR} ${BUILD_DIR} --)
endif()
execute_process(COMMAND ${as_user} ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix}
                RESULT_VARIABLE result OUTPUT_QUIET ERROR_VARIABLE errors)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cmake --install as an ordinary user failed: ${result}\n${errors}")
endif()

set(data velbrina.sqlite app_icon.png Calculator.png pulisci.png salva.png)
if(WIN32)
  # One folder: the program beside its database, its images and the sources of its values.
  set(sources_text FONTI.txt)
  set(expected velbrina.exe ${data} ${sources_text})
else()
  list(TRANSFORM data PREPEND share/velbrina/)
  set(sources_text share/doc/velbrina/FONTI.txt)
  set(expected bin/velbrina libexec/velbrina/velbrina ${data}
      share/applications/${APP_ID}.desktop
      share/metainfo/${APP_ID}.metainfo.xml
      share/icons/hicolor/scalable/apps/${APP_ID}.svg
      share/man/man1/velbrina.1.gz
      share/doc/velbrina/copyright
      ${sources_text}
      share/doc/velbrina/changelog.gz)
  foreach(size IN ITEMS 16 32 48 64 128 256)
    list(APPEND expected share/icons/hicolor/${size}x${size}/apps/${APP_ID}.png)
  endforeach()
endif()
file(GLOB_RECURSE found RELATIVE ${prefix} ${prefix}/*)
list(SORT found)
list(SORT expected)
if(NOT found STREQUAL expected)
  list(JOIN found "\n  " found)
  list(JOIN expected "\n  " expected)
  message(FATAL_ERROR "installed:\n  ${found}\nexpected:\n  ${expected}")
endif()

if(WIN32)
  set(database ${prefix}/velbrina.sqlite)
else()
  set(database ${prefix}/share/velbrina/velbrina.sqlite)
  # The launcher finds everything from its own folder: no folder of this machine is written in.
  file(READ ${prefix}/bin/velbrina launcher)
  if(launcher MATCHES "${WORK}|/usr/|/opt/")
    message(FATAL_ERROR "the launcher names an absolute folder:\n${launcher}")
  endif()
endif()
file(SHA256 ${database} installed)
file(SHA256 ${BUILD_DIR}/bin/velbrina.sqlite built)
if(NOT installed STREQUAL built)
  message(FATAL_ERROR "the installed database differs from the built one")
endif()

# The sources of the reference values, readable without sqlite3, are the generated text of the
# database's table Fonti (tests/reference/sources.py holds the two together).
file(SHA256 ${prefix}/${sources_text} installed)
file(SHA256 ${SOURCE_DIR}/assets/FONTI.txt generated)
if(NOT installed STREQUAL generated)
  message(FATAL_ERROR "the installed ${sources_text} differs from assets/FONTI.txt")
endif()
