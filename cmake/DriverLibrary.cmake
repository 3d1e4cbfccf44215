# The driver: one shared library holding every layer, exporting only the ODBC entry points and
# ConfigDSN/ConfigDSNW. -Bsymbolic keeps the driver's own SQL* calls inside the driver.
set(_stub "${PROJECT_BINARY_DIR}/generated/driver_module.cpp")
file(WRITE "${_stub}.in" "// The driver module: its code lives in the layer libraries.\n")
configure_file("${_stub}.in" "${_stub}" COPYONLY)

add_library(nimbuswayodbc SHARED "${_stub}")
set(_whole "")
foreach(layer IN LISTS CORVO_LAYERS)
  list(APPEND _whole "$<LINK_LIBRARY:WHOLE_ARCHIVE,${layer}>")
endforeach()
target_link_libraries(nimbuswayodbc PRIVATE ${_whole} corvo_thirdparty)
target_link_options(nimbuswayodbc PRIVATE
  "-Wl,--version-script=${PROJECT_SOURCE_DIR}/cmake/nimbuswayodbc.map"
  "-Wl,-Bsymbolic" "-Wl,--no-undefined")
set_target_properties(nimbuswayodbc PROPERTIES
  LINK_DEPENDS "${PROJECT_SOURCE_DIR}/cmake/nimbuswayodbc.map"
  LIBRARY_OUTPUT_DIRECTORY "${PROJECT_BINARY_DIR}/lib")
