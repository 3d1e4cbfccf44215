// The factory of the metadata filters with which catalog functions filter their rows. The
// metadata layer derives its default factory from it; a connection makes one on first use.
#pragma once

namespace Corvo::DSI {
class DSIMetadataFilterFactory
{
public:
    virtual ~DSIMetadataFilterFactory() = default;
};
} // namespace Corvo::DSI
