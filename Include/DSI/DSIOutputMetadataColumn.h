// One standard output column of a catalog result. The metadata layer fills in the interface.
#pragma once

namespace Corvo::DSI {
class DSIOutputMetadataColumn
{
public:
    virtual ~DSIOutputMetadataColumn() = default;
};
} // namespace Corvo::DSI
