// One filter of a catalog function's rows, built from one of its arguments. The metadata layer fills in the interface.
#pragma once

namespace Corvo::DSI {
class DSIMetadataFilter
{
public:
    virtual ~DSIMetadataFilter() = default;
};
} // namespace Corvo::DSI
