/*
 * A socket watch keeps a pollfd array that goes straight to poll(), plus a list of steady sockets.
 * swatch_add registers a socket, either steady with read interest or with no events, and
 * swatch_need sets one-shot read and write interest. swatch_get polls once and fills the ready,
 * writable and error lists. It then drops every entry that fired unless the socket is steady, so
 * one-shot interest must be set again with swatch_need after each report.
 */
#include "tools/swatch.h"

#include "tools/trace.h"

#include <algorithm>
#include <cerrno>
#include <poll.h>

namespace Corvo {

namespace {
constexpr short READABLE = POLLIN;
constexpr short WRITABLE = POLLOUT;
} // namespace

// The order of polls is registration order, which swatch_list reverses. Steady sockets are the
// only ones whose entries survive firing.
struct swatch
{
    std::vector<SOCKET> steady;
    std::vector<pollfd> polls;

    bool HasSteady(SOCKET skt) const { return std::find(steady.begin(), steady.end(), skt) != steady.end(); }

    // Overwrites the events of an existing entry, so each socket appears once. A need for read
    // followed by a need for write leaves only write.
    void AddFd(SOCKET skt, short events)
    {
        for (pollfd& p : polls)
        {
            if (p.fd == skt)
            {
                p.events = events;
                return;
            }
        }
        polls.push_back(pollfd{skt, events, 0});
        CORVO_TRACE(3, "nsockets: %zu, socket: %d", polls.size(), skt);
    }
};

swatch* swatch_new()
{
    return new swatch();
}

void swatch_delete(swatch* my)
{
    delete my;
}

void swatch_add(swatch* my, SOCKET skt, bool steady)
{
    TASSERT(INVALID_SOCKET != skt);
    CORVO_TRACE(2, "skt %d%s ", skt, steady ? " steady" : "");
    // A non-steady socket starts with no events, so poll reports only error and hang-up conditions
    // for it until swatch_need is called.
    my->AddFd(skt, steady ? READABLE : 0);
    if (steady && !my->HasSteady(skt))
        my->steady.push_back(skt);
}

void swatch_need(swatch* my, SOCKET skt, int flags)
{
    TASSERT(INVALID_SOCKET != skt);
    CORVO_TRACE(3, "< skt %d need %d", skt, flags);
    // A need would overwrite the read interest of a steady socket.
    TASSERT(!my->HasSteady(skt));
    // flags 3 asks for both read and write, 2 for read only, and 1 for write only.
    my->AddFd(skt, static_cast<short>(((flags & 2) ? READABLE : 0) | ((flags & 1) ? WRITABLE : 0)));
}

void swatch_del(swatch* my, SOCKET skt)
{
    auto p = std::find_if(my->polls.begin(), my->polls.end(), [skt](const pollfd& f) { return f.fd == skt; });
    if (p != my->polls.end())
        my->polls.erase(p);
    auto s = std::find(my->steady.begin(), my->steady.end(), skt);
    if (s != my->steady.end())
        my->steady.erase(s);
}

void swatch_list(swatch* my, std::vector<SOCKET>& out)
{
    out.clear();
    for (auto p = my->polls.rbegin(); p != my->polls.rend(); ++p)
        out.push_back(p->fd);
}

int32_t swatch_get(swatch* my, int secs, std::vector<SOCKET>& ready, std::vector<SOCKET>& writy,
                   std::vector<swatch_error>* errors)
{
    ready.clear();
    writy.clear();
    // An empty set returns 0 at once, without waiting the secs.
    if (my->polls.empty())
        return 0;
    int rc;
    do
    {
        errno = 0;
        // After an interrupt the wait starts again with the full timeout; secs becomes
        // milliseconds, and a negative value means wait without limit.
        rc = poll(my->polls.data(), my->polls.size(), secs < 0 ? -1 : secs * 1000);
    } while (rc < 0 && errno == EINTR);
    CORVO_TRACE(3, "poll(wait %d) > %d:", secs, rc);
    if (rc < 0)
        return getSockErr();
    if (rc > 0)
    {
        // Compacts the array in place: entries that did not fire, and steady ones, move down to
        // index kept with revents cleared, and one-shot entries that fired are dropped.
        size_t kept = 0;
        for (size_t i = 0; i < my->polls.size(); ++i)
        {
            const pollfd p = my->polls[i];
            bool fired = p.revents != 0;
            if (fired)
            {
                const bool r = p.revents & READABLE, w = p.revents & WRITABLE;
                if (r)
                    ready.push_back(p.fd);
                if (w)
                    writy.push_back(p.fd);
                // Events with neither read nor write, such as errors or hang-ups, are reported
                // only if errors is given, and one-shot entries are dropped either way.
                if (!r && !w)
                {
                    CORVO_TRACE(3, "eflags[%d], skt=%d", p.revents, p.fd);
                    if (errors)
                        errors->push_back(swatch_error{p.fd, p.revents});
                }
                if (my->HasSteady(p.fd))
                    fired = false;
            }
            if (!fired)
            {
                my->polls[kept] = p;
                my->polls[kept].revents = 0;
                ++kept;
            }
        }
        my->polls.resize(kept);
    }
    CORVO_TRACE(3, "secs:%d > nevents:%d ready:%zu writy:%zu errors:%zu :", secs, rc, ready.size(), writy.size(),
                errors ? errors->size() : size_t(0));
    return rc;
}

} // namespace Corvo
