# Turns one built-in app file into a C++ source holding its bytes, size and validator.
# Called at build time: cmake -DIN=<file> -DOUT=<source> -DID=<symbol suffix> -P embed_file.cmake
file(READ "${IN}" hex HEX)
file(SHA256 "${IN}" digest)
string(LENGTH "${hex}" hexLength)
math(EXPR size "${hexLength} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
# Break the initialiser into lines so compilers and editors cope with large files.
string(REGEX REPLACE "((0x[0-9a-f][0-9a-f],){32})" "\\1\n" bytes "${bytes}")
string(SUBSTRING "${digest}" 0 32 tag)
file(WRITE "${OUT}.tmp" "// Generated from a built-in app file; do not edit.\n#include <cstddef>\n#include \"builtin_blob.h\"\nstatic const unsigned char kBytes[] = {\n${bytes}0x00};\nextern const BuiltinBlob builtin_blob_${ID};\nconst BuiltinBlob builtin_blob_${ID} = {reinterpret_cast<const char*>(kBytes), ${size}u, \"\\\"${tag}\\\"\"};\n")
file(RENAME "${OUT}.tmp" "${OUT}")
