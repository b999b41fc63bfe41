# Writes OUTPUT, a C++ source holding every string table data file of INPUT_DIR
# ("<identifier>.strings") as a byte array, listed in kHXMStringTableFiles.
file(GLOB files "${INPUT_DIR}/*.strings")
list(SORT files)
set(arrays "")
set(entries "")
set(index 0)
foreach(file IN LISTS files)
    get_filename_component(identifier "${file}" NAME_WE)
    file(READ "${file}" hex HEX)
    string(REGEX REPLACE "(..)" "0x\\1," hex "${hex}")
    string(APPEND arrays "const unsigned char kTable${index}[] = {${hex}};\n")
    string(APPEND entries "    {\"${identifier}\", kTable${index}, sizeof(kTable${index})},\n")
    math(EXPR index "${index} + 1")
endforeach()
file(WRITE "${OUTPUT}"
    "// Generated from sso/signin/strings by Embed.cmake; do not edit.\n"
    "#include \"sso/signin/HXMStringTableData.h\"\n\nnamespace {\n${arrays}}  // namespace\n\n"
    "const HXMStringTableFile kHXMStringTableFiles[] = {\n${entries}};\n"
    "const std::size_t kHXMStringTableFileCount = ${index};\n")
