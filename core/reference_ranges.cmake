# Writes reference_ranges.inc, the entries of assets/reference-data/ranges.csv as C++
# initializers: cmake -DCSV=ranges.csv -DOUTPUT=reference_ranges.inc -P reference_ranges.cmake
# Each line: voce, minimo, minimo_incluso, massimo, massimo_incluso (si or no), then the reason.
file(STRINGS "${CSV}" lines ENCODING UTF-8)
list(POP_FRONT lines header)
if(NOT header STREQUAL "voce,minimo,minimo_incluso,massimo,massimo_incluso,motivo")
  message(FATAL_ERROR "${CSV}: unexpected header '${header}'")
endif()
set(number "-?[0-9]+(\\.[0-9]+)?")
set(text "// Written by core/reference_ranges.cmake from ${CSV}.\n")
foreach(line IN LISTS lines)
  if(NOT line MATCHES "^([a-z_]+),(${number}),(si|no),(${number}),(si|no),\".+\"$")
    message(FATAL_ERROR "${CSV}: a line that is not voce,minimo,si|no,massimo,si|no,\"motivo\" "
                        "(a ';' splits a line here: write a reason without one): ${line}")
  endif()
  set(bottom_included false)
  set(top_included false)
  if(CMAKE_MATCH_4 STREQUAL "si")
    set(bottom_included true)
  endif()
  if(CMAKE_MATCH_7 STREQUAL "si")
    set(top_included true)
  endif()
  string(APPEND text "{\"${CMAKE_MATCH_1}\", ${CMAKE_MATCH_2}, ${bottom_included}, "
                     "${CMAKE_MATCH_5}, ${top_included}},\n")
endforeach()
file(WRITE "${OUTPUT}.new" "${text}")
file(COPY_FILE "${OUTPUT}.new" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.new")
