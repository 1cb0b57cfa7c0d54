# SQLite, through which the program reads its database, as the target SQLite::SQLite3: on Linux
# the system's library (Debian's libsqlite3); on Windows the amalgamation that scripts/windows-qt
# makes from Debian's sqlite3 source and keeps beside the Qt it builds, compiled into the program.
if(WIN32)
  set(VELBRINA_SQLITE_SOURCE "${VELBRINA_QT_PREFIX}/sqlite"
      CACHE PATH "Folder of the SQLite amalgamation (sqlite3.c, sqlite3.h)")
  if(NOT EXISTS "${VELBRINA_SQLITE_SOURCE}/sqlite3.c")
    message(FATAL_ERROR "No SQLite amalgamation in ${VELBRINA_SQLITE_SOURCE} (made by scripts/windows-qt)")
  endif()
  enable_language(C)
  add_library(velbrina_sqlite STATIC ${VELBRINA_SQLITE_SOURCE}/sqlite3.c)
  target_include_directories(velbrina_sqlite SYSTEM PUBLIC ${VELBRINA_SQLITE_SOURCE})
  # The program loads no extensions; the rest is SQLite's own default.
  target_compile_definitions(velbrina_sqlite PRIVATE SQLITE_OMIT_LOAD_EXTENSION)
  # Not the program's code: its warnings are not the program's warnings. Built with the
  # program's other options (its hardening among them): it is part of velbrina.exe.
  target_compile_options(velbrina_sqlite PRIVATE -w)
  add_library(SQLite::SQLite3 ALIAS velbrina_sqlite)
else()
  find_package(SQLite3 REQUIRED)
endif()
