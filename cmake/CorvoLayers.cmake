# corvo_add_layer(NAME DIRS dir... [PUBLIC_ROOTS root...] DEPS lib...)
# A static library made of every .cpp/.c file under the given folders (paths below the source tree).
#
# Include roots follow the layering tools -> Support -> DSI -> ODBC/DriverSupport -> TrinoAPI -> TrinoDriver:
# a layer sees its own roots and, through target_link_libraries, the public roots of the layers it
# is built on, never those of a layer above it.
# - DIRS are the layer's own include roots: its headers are included by their path below them.
# - PUBLIC_ROOTS, when given, are all that the layers above see of this one (Support: Include/Support,
#   DSI: Include/DSI); the DIRS then stay private to the layer and its tests. Without PUBLIC_ROOTS the
#   DIRS are public too (ODBC's Source/ODBC is how the Trino driver reaches the ODBC classes).
set(CORVO_LAYERS "" CACHE INTERNAL "")

function(corvo_add_layer name)
  cmake_parse_arguments(L "" "" "DIRS;DEPS;PUBLIC_ROOTS" ${ARGN})
  set(srcs "")
  set(roots "")
  foreach(d IN LISTS L_DIRS)
    list(APPEND roots "${PROJECT_SOURCE_DIR}/${d}")
    file(GLOB_RECURSE found CONFIGURE_DEPENDS
      "${PROJECT_SOURCE_DIR}/${d}/*.cpp" "${PROJECT_SOURCE_DIR}/${d}/*.c")
    list(APPEND srcs ${found})
  endforeach()
  set(public_roots "")
  foreach(r IN LISTS L_PUBLIC_ROOTS)
    if(IS_ABSOLUTE "${r}")
      list(APPEND public_roots "${r}")
    else()
      list(APPEND public_roots "${PROJECT_SOURCE_DIR}/${r}")
    endif()
  endforeach()
  if(L_PUBLIC_ROOTS)
    set(private_roots ${roots})
  else()
    set(public_roots ${roots})
    set(private_roots "")
  endif()
  # The tests of a layer see what the layer itself sees.
  set_property(GLOBAL PROPERTY CORVO_PRIVATE_ROOTS_${name} ${private_roots})
  if(srcs)
    add_library(${name} STATIC ${srcs})
    target_include_directories(${name} PRIVATE ${private_roots} PUBLIC ${public_roots})
    target_link_libraries(${name} PUBLIC ${L_DEPS} corvo_thirdparty)
    target_compile_definitions(${name} PUBLIC CORVO_VERSION_STRING="${PROJECT_VERSION}")
    set(CORVO_LAYERS ${CORVO_LAYERS} ${name} CACHE INTERNAL "")
  else()
    # A layer with no code yet: keep its name usable as a dependency.
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${public_roots})
    target_link_libraries(${name} INTERFACE ${L_DEPS} corvo_thirdparty)
  endif()
endfunction()

# The tools' headers are included as "tools/x.h": a folder of the build tree that holds nothing but a
# link named tools to the tools' sources is their public root, so that naming the repository's top
# folder as a root (which would expose every layer) is never needed.
function(corvo_tools_include_root out_var)
  set(root "${PROJECT_BINARY_DIR}/include/tools")
  file(MAKE_DIRECTORY "${root}")
  if(NOT IS_SYMLINK "${root}/tools")
    file(REMOVE_RECURSE "${root}/tools")
    file(CREATE_LINK "${PROJECT_SOURCE_DIR}/tools" "${root}/tools" SYMBOLIC)
  endif()
  set(${out_var} "${root}" PARENT_SCOPE)
endfunction()
