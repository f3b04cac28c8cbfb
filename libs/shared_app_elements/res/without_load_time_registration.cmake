# Writes the C++ source that rcc made (INPUT) to OUTPUT without its static initializer object,
# which would register the bundle when the library is loaded.
file(READ ${INPUT} source)
string(FIND "${source}" "namespace {\n   struct initializer {" start)
if(start EQUAL -1)
  message(FATAL_ERROR "rcc's load-time registration not found in ${INPUT}: its output changed")
endif()
string(SUBSTRING "${source}" 0 ${start} source)
file(WRITE ${OUTPUT} "${source}")
