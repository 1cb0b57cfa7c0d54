# Cross build for 64-bit Windows with Debian's MinGW-w64 compilers (the posix thread model, which
# std::thread needs). Used by scripts/windows:
#   cmake -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake -DVELBRINA_QT_PREFIX=<Qt for MinGW>
#         -DQT_HOST_PATH=/usr ...
# VELBRINA_QT_PREFIX is the Qt that scripts/windows-qt builds; QT_HOST_PATH is the host's Qt of
# the same version, whose moc, uic and rcc the build runs. scripts/windows-qt builds that Qt with
# the same settings, written out in the script so that its cache key covers them.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(VELBRINA_MINGW x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${VELBRINA_MINGW}-gcc-posix)
set(CMAKE_CXX_COMPILER ${VELBRINA_MINGW}-g++-posix)
set(CMAKE_RC_COMPILER ${VELBRINA_MINGW}-windres)

# Libraries, headers and packages only from the Windows side; programs (sqlite3, which builds the
# database, and Qt's host tools) from the host.
set(CMAKE_FIND_ROOT_PATH /usr/${VELBRINA_MINGW})
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES VELBRINA_QT_PREFIX)
if(VELBRINA_QT_PREFIX)
  # The root path is Qt's prefix and the prefix path its lib/cmake: CMake re-roots a prefix path
  # that equals a root path into a path that does not exist.
  list(PREPEND CMAKE_FIND_ROOT_PATH ${VELBRINA_QT_PREFIX})
  list(PREPEND CMAKE_PREFIX_PATH ${VELBRINA_QT_PREFIX}/lib/cmake)
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# pkg-config looks only at the Windows side's .pc files, never at the host's.
set(ENV{PKG_CONFIG_LIBDIR} /usr/${VELBRINA_MINGW}/lib/pkgconfig:/usr/${VELBRINA_MINGW}/share/pkgconfig)
set(ENV{PKG_CONFIG_PATH} "")
