# corvo_add_layer(NAME DIRS dir... DEPS lib...)
# A static library made of every .cpp/.c file under the given folders. Headers live beside the
# sources and under Include/; every layer sees the whole tree's include roots.
set(CORVO_LAYERS "" CACHE INTERNAL "")

function(corvo_add_layer name)
  cmake_parse_arguments(L "" "" "DIRS;DEPS" ${ARGN})
  set(srcs "")
  set(roots "")
  foreach(d IN LISTS L_DIRS)
    list(APPEND roots "${PROJECT_SOURCE_DIR}/${d}")
    file(GLOB_RECURSE found CONFIGURE_DEPENDS
      "${PROJECT_SOURCE_DIR}/${d}/*.cpp" "${PROJECT_SOURCE_DIR}/${d}/*.c")
    list(APPEND srcs ${found})
  endforeach()
  if(srcs)
    add_library(${name} STATIC ${srcs})
    # A layer's own folders are include roots: its headers are included by their path below them.
    target_include_directories(${name} PUBLIC ${roots}
      ${PROJECT_SOURCE_DIR}/Include ${PROJECT_SOURCE_DIR}
      ${PROJECT_SOURCE_DIR}/Include/Support ${PROJECT_SOURCE_DIR}/Include/DSI ${PROJECT_BINARY_DIR}/generated)
    target_link_libraries(${name} PUBLIC ${L_DEPS} corvo_thirdparty)
    target_compile_definitions(${name} PUBLIC CORVO_VERSION_STRING="${PROJECT_VERSION}")
    set(CORVO_LAYERS ${CORVO_LAYERS} ${name} CACHE INTERNAL "")
  else()
    # A layer with no code yet: keep its name usable as a dependency.
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${roots}
      ${PROJECT_SOURCE_DIR}/Include ${PROJECT_SOURCE_DIR}
      ${PROJECT_SOURCE_DIR}/Include/Support ${PROJECT_SOURCE_DIR}/Include/DSI ${PROJECT_BINARY_DIR}/generated)
    target_link_libraries(${name} INTERFACE ${L_DEPS} corvo_thirdparty)
  endif()
endfunction()
