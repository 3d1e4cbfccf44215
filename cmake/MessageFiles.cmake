# The XML message files, installed beside the driver (lib/<locale>/<name>.xml), where the message
# source looks for them when ERRORMESSAGESPATH is not set.
file(GLOB_RECURSE CORVO_MESSAGE_FILES CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/Messages/*.xml")
set(_corvo_message_outputs "")
foreach(_file IN LISTS CORVO_MESSAGE_FILES)
  file(RELATIVE_PATH _relative "${PROJECT_SOURCE_DIR}/Messages" "${_file}")
  set(_output "${PROJECT_BINARY_DIR}/lib/${_relative}")
  add_custom_command(OUTPUT "${_output}"
    COMMAND ${CMAKE_COMMAND} -E copy_if_different "${_file}" "${_output}"
    DEPENDS "${_file}" VERBATIM)
  list(APPEND _corvo_message_outputs "${_output}")
endforeach()
add_custom_target(corvo_message_files ALL DEPENDS ${_corvo_message_outputs})
add_dependencies(nimbuswayodbc corvo_message_files)
