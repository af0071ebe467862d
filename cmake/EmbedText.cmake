# Writes a C++ file that defines `NAME` (a std::string_view in namespace NAMESPACE) as the
# bytes of the file INPUT. Run as: cmake -DINPUT=... -DOUTPUT=... -DNAME=... -DNAMESPACE=...
#   -DHEADER=... -P EmbedText.cmake
file(READ "${INPUT}" bytes HEX)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${bytes}")
string(REGEX REPLACE "(('\\\\x..',){16})" "\\1\n    " bytes "${bytes}")
get_filename_component(source "${INPUT}" NAME)
file(WRITE "${OUTPUT}.tmp"
  "// Made at build time from ${source}.\n"
  "#include \"${HEADER}\"\n\n"
  "namespace ${NAMESPACE} {\n"
  "namespace {\n"
  "constexpr char kBytes[] = {\n    ${bytes}};\n"
  "}  // namespace\n"
  "const std::string_view ${NAME}(kBytes, sizeof kBytes);\n"
  "}  // namespace ${NAMESPACE}\n")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
