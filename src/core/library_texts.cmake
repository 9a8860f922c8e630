# The texts of the library modules that have native forms (see
# core/native_library.h), carried in the binary so that a function body can
# be matched against them exactly. Written at configure time, and again
# whenever one of the modules changes.
function(orva_library_texts root out_file)
  set(entries "")
  foreach(module strings lists)
    set(path ${root}/lib/${module}.ORVA)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${path})
    file(READ ${path} hex HEX)
    string(LENGTH "${hex}" digits)
    math(EXPR size "${digits} / 2")
    string(REGEX REPLACE "(..)" "\\\\x\\1" escaped "${hex}")
    string(APPEND entries "    {\"${module}\", std::string_view(\"${escaped}\", ${size})},\n")
  endforeach()
  file(CONFIGURE OUTPUT ${out_file} CONTENT
"// Made from lib/ at configure time; do not edit.
#include \"core/native_library.h\"

const LibraryText kLibraryTexts[] = {
${entries}};
const std::size_t kLibraryTextCount = sizeof kLibraryTexts / sizeof kLibraryTexts[0];
" @ONLY)
endfunction()
