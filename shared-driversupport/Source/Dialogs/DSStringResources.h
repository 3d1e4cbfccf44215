// The texts of the set-up dialogs, compiled into the driver: titles, labels, button captions,
// result texts and the messages of set-up errors, each under its numeric identifier.
#pragma once

#include "corvo_wstring.h"

#include <cstdint>

namespace Corvo::DriverSupport {
// The text of the string, or "Error loading the string." when there is none (or it is empty).
Corvo::Support::corvo_wstring LoadStringResource(std::uint32_t in_id);
// The text into out_text; an unknown identifier throws ErrorException "DSStringResourceError" with
// the identifier as its parameter.
bool LoadStringResourceOrThrow(std::uint32_t in_id, Corvo::Support::corvo_wstring& out_text);
} // namespace Corvo::DriverSupport
