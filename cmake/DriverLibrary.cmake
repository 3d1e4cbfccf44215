# The driver: one shared library holding every layer, exporting only the ODBC entry points and
# ConfigDSN/ConfigDSNW. -Bsymbolic keeps the driver's own SQL* calls inside the driver.
set(_stub "${PROJECT_BINARY_DIR}/generated/driver_module.cpp")
file(WRITE "${_stub}.in" "// The driver module: its code lives in the layer libraries.\n")
configure_file("${_stub}.in" "${_stub}" COPYONLY)

add_library(nimbuswayodbc SHARED "${_stub}")
# Every layer goes in whole, once; the layers also reach each other as ordinary dependencies, so
# they are named to the linker directly rather than through a link feature that would clash.
set(_whole "")
foreach(layer IN LISTS CORVO_LAYERS)
  list(APPEND _whole "$<TARGET_FILE:${layer}>")
endforeach()
target_link_libraries(nimbuswayodbc PRIVATE ${CORVO_LAYERS} corvo_thirdparty)
if(_whole)
  add_dependencies(nimbuswayodbc ${CORVO_LAYERS})
  target_link_options(nimbuswayodbc PRIVATE "LINKER:--whole-archive" ${_whole} "LINKER:--no-whole-archive")
endif()
target_link_options(nimbuswayodbc PRIVATE
  "-Wl,--version-script=${PROJECT_SOURCE_DIR}/cmake/nimbuswayodbc.map"
  "-Wl,-Bsymbolic" "-Wl,--no-undefined")
set_target_properties(nimbuswayodbc PROPERTIES
  LINK_DEPENDS "${PROJECT_SOURCE_DIR}/cmake/nimbuswayodbc.map"
  LIBRARY_OUTPUT_DIRECTORY "${PROJECT_BINARY_DIR}/lib")
