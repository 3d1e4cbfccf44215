// The source of the raw rows of one catalog table, which the data engine's driver supplies. The metadata layer fills in the interface.
#pragma once

namespace Corvo::DSI {
class DSIMetadataSource
{
public:
    virtual ~DSIMetadataSource() = default;
};
} // namespace Corvo::DSI
