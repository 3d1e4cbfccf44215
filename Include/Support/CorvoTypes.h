// Fixed-width integer names and limits shared by every layer.
#pragma once

#include <cstddef>
#include <cstdint>

typedef std::int8_t corvo_int8;
typedef std::uint8_t corvo_uint8;
typedef std::int16_t corvo_int16;
typedef std::uint16_t corvo_uint16;
typedef std::int32_t corvo_int32;
typedef std::uint32_t corvo_uint32;
typedef std::int64_t corvo_int64;
typedef std::uint64_t corvo_uint64;
typedef double corvo_double64;
typedef std::size_t corvo_size_t;

#define CORVO_INT32_MAX INT32_MAX
#define CORVO_UINT32_MAX UINT32_MAX
#define CORVO_INT64_MAX INT64_MAX
#define CORVO_SIZE_MAX SIZE_MAX

// A length argument meaning that the buffer ends at its first NUL code unit (ODBC's SQL_NTS).
#define CORVO_NTS (-3)
