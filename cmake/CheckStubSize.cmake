# Fails when the engine stub, resources included, is larger than its limit:
# every setup carries it. Run by ctest: cmake -DSTUB=<exe> -DLIMIT=<bytes> -P this.
file(SIZE "${STUB}" _size)
if(_size GREATER LIMIT)
  math(EXPR _over "${_size} - ${LIMIT}")
  message(FATAL_ERROR "The engine stub ${STUB} is ${_size} bytes, ${_over} over its limit of ${LIMIT} bytes. "
                      "Relink it with -Wl,-Map to see what grew.")
endif()
message(STATUS "The engine stub is ${_size} bytes (limit ${LIMIT}).")
