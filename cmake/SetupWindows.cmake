# The DSN set-up's windows: GTK 3, in a library of their own beside the driver
# (libnimbuswayodbcS.so), loaded by the driver only when it shows a window, so that applications
# that never do never load a toolkit. The library needs nothing of the driver's symbols: the two
# meet through the virtual interface of shared-driversupport/Source/Dialogs/DSDialogView.h.
option(CORVO_BUILD_SETUP_WINDOWS "Build the GTK 3 windows of the DSN set-up" ON)
if(CORVO_BUILD_SETUP_WINDOWS)
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(GTK3 REQUIRED IMPORTED_TARGET gtk+-3.0)
  add_library(nimbuswayodbcS SHARED "${PROJECT_SOURCE_DIR}/Source/SetupViews/GtkDialogView.cpp")
  target_include_directories(nimbuswayodbcS PRIVATE
    "${PROJECT_SOURCE_DIR}/shared-driversupport/Source" "${PROJECT_SOURCE_DIR}/Source/SetupViews")
  target_link_libraries(nimbuswayodbcS PRIVATE PkgConfig::GTK3)
  target_link_options(nimbuswayodbcS PRIVATE "-Wl,--no-undefined")
  set_target_properties(nimbuswayodbcS PROPERTIES LIBRARY_OUTPUT_DIRECTORY "${PROJECT_BINARY_DIR}/lib")
  # Built with the driver: the driver looks for it in its own folder.
  add_dependencies(nimbuswayodbc nimbuswayodbcS)
endif()
