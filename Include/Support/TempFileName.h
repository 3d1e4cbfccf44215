// Names for temporary files of the tools library.
#pragma once

#include <string>

// A new UUID text followed by ".tmp" (40 characters).
std::string corvo_temp_file_name();
