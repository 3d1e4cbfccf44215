/*
 * Builds a temporary file name from a sequential UUID string and a .tmp suffix.
 */
#include "TempFileName.h"

#include "FileSystemUtils.h"

std::string corvo_temp_file_name()
{
    return Corvo::Support::FileSystemUtils::CreateSequentialUuidString() + ".tmp";
}
