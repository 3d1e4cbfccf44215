/*
 * Defines one wide-string constant for each name listed in the SQL name table macro.
 */
#include "DSISqlNames.h"

namespace Corvo::DSI {
#define CORVO_DSI_SQL_NAME_DEFINE(name, text) const Support::corvo_wstring name{text};
CORVO_DSI_SQL_NAME_TABLE(CORVO_DSI_SQL_NAME_DEFINE)
#undef CORVO_DSI_SQL_NAME_DEFINE
} // namespace Corvo::DSI
