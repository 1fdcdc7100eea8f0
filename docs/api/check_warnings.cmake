# Fails when Doxygen found a public function without documentation (or a comment it could not
# read), printing each; it runs after Doxygen: cmake -DLOG=<warnings.txt> -P check_warnings.cmake
file(STRINGS "${LOG}" warnings REGEX "\\(function\\)|warning: (unable|Found unknown|argument)")
if(warnings)
    list(JOIN warnings "\n" text)
    message(FATAL_ERROR "the API reference has undocumented functions:\n${text}")
endif()
