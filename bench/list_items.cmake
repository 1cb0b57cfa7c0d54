# Writes OUTPUT, a C++ header with the items of the seven picklists as the reference database
# DATABASE holds them (in rowid order, with the index of the default item, the last row), so that
# the filled-lists form of the start-up benchmark fills its boxes without reading a database.
#   cmake -DSQLITE3=... -DDATABASE=... -DOUTPUT=... -P list_items.cmake
set(lists
  "comboBox_Prov|Provincia|Provincie"
  "comboBox_Amb|Confine|Ambiente"
  "comboBox_impterm|[Impianto termico]|TabellaRend"
  "comboBox_ChiuIN|[Tipo di chiusura]|Tabellatipochiusure"
  "comboBox_ChiuFin|[Tipo di chiusura]|Tabellatipochiusurefinali"
  "comboBox_tipotelaio|[Tipo di telaio]|[Tipo di telaio]"
  "comboBox_tipovetro|[Tipo di vetro]|[Tipo di vetro]")
set(text "// Written by bench/list_items.cmake from the reference database.\n#define VELBRINA_LISTS(X) \\\n")
foreach(entry IN LISTS lists)
  string(REPLACE "|" ";" entry "${entry}")
  list(GET entry 0 box)
  list(GET entry 1 column)
  list(GET entry 2 table)
  execute_process(COMMAND ${SQLITE3} -noheader -list "${DATABASE}"
                          "SELECT ${column} FROM ${table} ORDER BY rowid"
                  OUTPUT_VARIABLE rows RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "list_items.cmake: cannot read ${table} from ${DATABASE}")
  endif()
  string(REGEX REPLACE "\n$" "" rows "${rows}")
  string(REPLACE "\\" "\\\\" rows "${rows}")
  string(REPLACE "\"" "\\\"" rows "${rows}")
  string(REPLACE "\n" "\", u8\"" rows "${rows}")
  string(APPEND text "    X(${box}, (u8\"${rows}\")) \\\n")
endforeach()
string(APPEND text "\n")
file(WRITE "${OUTPUT}.new" "${text}")
file(COPY_FILE "${OUTPUT}.new" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.new")
