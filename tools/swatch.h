// A socket watch: sockets with the readiness their owner wants to hear about, polled in one call.
// One-shot interests are forgotten once they fire; steady sockets stay watched for reading until
// they are removed.
#pragma once

#include "tools/sock.h"

#include <cstdint>
#include <vector>

namespace Corvo {

struct swatch_error
{
    SOCKET skt;
    int32_t revents;
};

struct swatch;

swatch* swatch_new();
void swatch_delete(swatch* my);
void swatch_add(swatch* my, SOCKET skt, bool steady);
// One-shot interest: bit 1 readable, bit 0 writable.
void swatch_need(swatch* my, SOCKET skt, int flags);
void swatch_del(swatch* my, SOCKET skt);
// Every watched socket, last registered first.
void swatch_list(swatch* my, std::vector<SOCKET>& out);
// Waits up to secs seconds (negative: no limit) and reports readable, writable and (when errors
// is given) error-only sockets; returns the poll result or the layer's error code.
int32_t swatch_get(swatch* my, int secs, std::vector<SOCKET>& ready, std::vector<SOCKET>& writy,
                   std::vector<swatch_error>* errors);

} // namespace Corvo
