# Writes the SHA-256 of the reference database the build made, as a C++ constant:
# cmake -DDATABASE=velbrina.sqlite -DOUTPUT=shipped_database_digest.h -P shipped_digest.cmake
file(SHA256 "${DATABASE}" digest)
file(WRITE "${OUTPUT}.new"
     "// Written by window/shipped_digest.cmake: the SHA-256 of the velbrina.sqlite the build made.\n"
     "inline constexpr char kShippedDatabaseSha256[] = \"${digest}\";\n")
file(COPY_FILE "${OUTPUT}.new" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.new")
