# Every dependency is a Debian package installed by scripts/install-deps.sh.
find_package(Threads REQUIRED)
find_package(ICU 72 REQUIRED COMPONENTS uc i18n data)
find_package(CURL REQUIRED)
find_package(OpenSSL 3 REQUIRED)
find_package(EXPAT REQUIRED)
# The page decoder of the Trino driver (Debian's build dispatches its SIMD kernels at run time).
find_package(simdjson REQUIRED)
# unixODBC's headers only: a driver never links the driver manager it is loaded by.
find_path(ODBC_INCLUDE_DIR sql.h REQUIRED)

find_path(RAPIDJSON_INCLUDE_DIR rapidjson/document.h REQUIRED)
find_path(FASTFLOAT_INCLUDE_DIR fast_float/fast_float.h REQUIRED)
find_path(GSSAPI_INCLUDE_DIR gssapi/gssapi.h REQUIRED)

add_library(corvo_thirdparty INTERFACE)
target_include_directories(corvo_thirdparty SYSTEM INTERFACE
  ${ODBC_INCLUDE_DIR} ${RAPIDJSON_INCLUDE_DIR} ${FASTFLOAT_INCLUDE_DIR} ${GSSAPI_INCLUDE_DIR})
# RapidJSON reads and writes std::string everywhere it is included, so one definition for all.
target_compile_definitions(corvo_thirdparty INTERFACE RAPIDJSON_HAS_STDSTRING=1)
target_link_libraries(corvo_thirdparty INTERFACE
  ICU::uc ICU::i18n ICU::data CURL::libcurl OpenSSL::SSL OpenSSL::Crypto
  EXPAT::EXPAT Threads::Threads ${CMAKE_DL_LIBS})
# Kerberos, GSSAPI and the installer library are loaded at run time, never linked.
