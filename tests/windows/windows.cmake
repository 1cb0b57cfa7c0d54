# The Windows build's tests (included by tests/CMakeLists.txt), all under wine in a private
# prefix with its own X server:
# - the test suites of tests/, run by wine-run as the build's emulator;
# - tst_windows, the behaviours that belong to Windows;
# - the portable ZIP unpacked and driven with real key presses (e2e_zip.py);
# - the installer run silently in each install mode, in its folder and in one given with /D=,
#   the installed program started, the uninstaller (installer.py); two installations side by
#   side, each removed by its own uninstaller, which stops while the program runs or a file is
#   held open (uninstaller.py); the installer's and the uninstaller's pages and texts, driven as
#   a user does (installer_pages.py, with the helper wintext.exe); the folders it refuses (files
#   it did not write, a /D= it cannot honour, links, files in use, a folder for all users that
#   others could change), an earlier build's installation, and the rights of the folders it makes
#   (installer_folders.py);
# - the ZIP and the installed program in folders beside planted Qt files, whose plug-ins Qt must
#   not load (qt_prefix.py);
# - the licence notes in the ZIP (licenses.py), the PE checksums of every shipped program
#   (pe_checksums.py) and their hardening (pe_hardening.py).
# The last ones need the packages: cmake --build <build> --target velbrina_packages.
find_package(Python3 REQUIRED COMPONENTS Interpreter)

set(wine_dir ${CMAKE_BINARY_DIR}/wine)
# Where the test programs find their DLLs: the Qt libraries and the MinGW runtime.
set(search_path ${VELBRINA_QT_PREFIX}/bin)
foreach(dll libstdc++-6.dll libwinpthread-1.dll)
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${dll}
                  OUTPUT_VARIABLE path OUTPUT_STRIP_TRAILING_WHITESPACE)
  get_filename_component(folder "${path}" DIRECTORY)
  list(APPEND search_path ${folder})
endforeach()
list(JOIN search_path "\\;" search_path)

velbrina_test(tst_windows ${CMAKE_CURRENT_LIST_DIR}/tst_windows.cpp LABEL window)

# Reads the texts of the installer's windows and presses their buttons; linked statically, so that
# it runs without the MinGW runtime on the search path.
add_executable(wintext ${CMAKE_CURRENT_LIST_DIR}/wintext.cpp)
target_link_libraries(wintext PRIVATE shell32 advapi32)
target_link_options(wintext PRIVATE -static)

# Every suite, and every run of one under another locale (wine takes the regional settings from
# LC_ALL, as the suites' runs give it).
get_property(targets DIRECTORY PROPERTY BUILDSYSTEM_TARGETS)
list(FILTER targets INCLUDE REGEX "^tst_")
get_property(suites DIRECTORY PROPERTY TESTS)
set_target_properties(${targets} PROPERTIES CROSSCOMPILING_EMULATOR
  "${Python3_EXECUTABLE};${CMAKE_CURRENT_LIST_DIR}/wine-run;${wine_dir};${search_path}")

add_test(NAME wine_prefix
         COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/make_prefix.py ${wine_dir})
add_test(NAME wine_stop
         COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/stop.py ${wine_dir})
set_tests_properties(wine_prefix PROPERTIES FIXTURES_SETUP wine TIMEOUT 300 LABELS windows)
set_tests_properties(wine_stop PROPERTIES FIXTURES_CLEANUP wine TIMEOUT 120 LABELS windows)
set_tests_properties(${suites} PROPERTIES FIXTURES_REQUIRED wine)

# The packages, unpacked and installed in the prefix and driven on its X server, one at a time.
set(packages ${CMAKE_BINARY_DIR}/packages)
set(name velbrina-${PROJECT_VERSION})
foreach(locale IN LISTS VELBRINA_WINDOW_LOCALES)
  velbrina_test_name(test_name e2e_zip ${locale})
  add_test(NAME ${test_name}
           COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/e2e_zip.py ${wine_dir}
                   ${packages}/${name}-win64.zip ${locale})
  list(APPEND e2e_tests ${test_name})
endforeach()
# The licence notes in the ZIP, read without wine.
add_test(NAME package_licenses
         COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/licenses.py
                 ${packages}/${name}-win64.zip ${PROJECT_SOURCE_DIR})
# The PE checksums of the ZIP's programs, the installer and the uninstaller, and their hardening,
# read without wine (pe_hardening.py reads them with Debian's python3-pefile).
add_test(NAME package_checksums
         COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/pe_checksums.py
                 ${packages}/${name}-win64.zip ${packages}/${name}-setup.exe
                 ${packages}/${name}-uninstall.exe)
add_test(NAME package_hardening
         COMMAND ${VELBRINA_PYTHON} ${CMAKE_CURRENT_LIST_DIR}/pe_hardening.py
                 ${packages}/${name}-win64.zip ${packages}/${name}-setup.exe
                 ${packages}/${name}-uninstall.exe)
# Qt kept to the program's folder: qt.conf.
add_test(NAME qt_prefix
         COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/qt_prefix.py ${wine_dir}
                 ${packages}/${name}-win64.zip ${packages}/${name}-setup.exe)
list(APPEND e2e_tests qt_prefix)
# Installed for all users, and for the current user only: in the mode's folder, uninstalled by
# the entry's quiet command; in a folder given with /D=, uninstalled with /S alone.
set(setup_args ${packages}/${name}-setup.exe ${packages}/${name}-win64.zip)
foreach(mode IN ITEMS AllUsers CurrentUser)
  add_test(NAME installer@${mode}
           COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/installer.py ${wine_dir}
                   ${setup_args} ${mode} - quiet)
  list(APPEND installer_tests installer@${mode})
endforeach()
add_test(NAME installer@AllUsers_folder
         COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/installer.py ${wine_dir}
                 ${setup_args} AllUsers "C:\\Uffici tecnici\\VelbrinaD" plain)
add_test(NAME installer@CurrentUser_folder
         COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/installer.py ${wine_dir}
                 ${setup_args} CurrentUser "C:\\Programmi è\\Velbrina" plain)
add_test(NAME uninstaller
         COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/uninstaller.py ${wine_dir}
                 ${setup_args} $<TARGET_FILE:wintext>)
add_test(NAME installer_pages
         COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/installer_pages.py ${wine_dir}
                 ${setup_args} $<TARGET_FILE:wintext>)
list(APPEND installer_tests installer@AllUsers_folder installer@CurrentUser_folder uninstaller
     installer_pages)
# The folders the installer refuses or takes, an earlier build's installation, links inside an
# installation, files in use, the rights of a folder for all users.
foreach(group IN ITEMS foreign forms earlier links in_use rights)
  add_test(NAME installer_folders@${group}
           COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/installer_folders.py
                   ${wine_dir} ${setup_args} $<TARGET_FILE:wintext> ${group})
  list(APPEND installer_tests installer_folders@${group})
endforeach()
set_tests_properties(${e2e_tests} ${installer_tests} PROPERTIES FIXTURES_REQUIRED wine
                     RUN_SERIAL TRUE TIMEOUT 300)
set_tests_properties(${e2e_tests} PROPERTIES LABELS e2e)
set_tests_properties(${installer_tests} PROPERTIES LABELS install)
set_tests_properties(package_licenses package_checksums PROPERTIES LABELS package)
# Every test of this build is a Windows one, whatever its kind.
get_property(windows_tests DIRECTORY PROPERTY TESTS)
set_property(TEST ${windows_tests} APPEND PROPERTY LABELS windows)
