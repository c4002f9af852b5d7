#pragma once

#include "base/ftypes.h"

#include <map>
#include <mutex>
#include <vector>

namespace Quelmarsh::Zentrome
{

// When the server last heard from each client: its connection and every poll for
// messages, which a live host's client sends at least every few hundred milliseconds
// while the server serves it. The monitoring pass reads it to tell a client whose host
// has ended from one that is only waiting. Safe on any thread.
class ClientContacts
{
public:
    void heard(uint64 clientId, uint64 nowMs);
    void forget(uint64 clientId);
    // Those of the clients not heard from for at least the silence (one never heard from
    // counts as silent), in the order given.
    std::vector<uint64> silentAmong(const std::vector<uint64>& clientIds, uint64 nowMs,
                                    uint64 silenceMs) const;
    // Those of the clients last heard from before the time and outlived since: another
    // client was heard from at least the silence after their last word. Silence alone
    // proves nothing while the server serves nobody (its one serving thread busy or
    // starved); a live client polls again as soon as it is served. Longest silent
    // first; one never heard from is not among them.
    std::vector<uint64> outlivedAmong(const std::vector<uint64>& clientIds, uint64 beforeMs,
                                      uint64 silenceMs) const;

private:
    mutable std::mutex mutex;
    std::map<uint64, uint64> lastHeard; // client id → milliseconds
};

} // namespace Quelmarsh::Zentrome
