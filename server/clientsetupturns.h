#pragma once

#include "base/ftypes.h"
#include "media/model/setupturn.h"

#include <map>
#include <mutex>

namespace Quelmarsh::Zentrome
{

// Each client's place behind the media service's factory set-up, from its first
// collection that was asked to come back until one is served: the client asks anew each
// time, and a fresh place would put it behind every set-up a newer host opened meanwhile.
// Safe on any thread.
class ClientSetUpTurns
{
public:
    // The client's kept place, taken out; a new one when it has none.
    QmMedia::SetUpTurn take(uint64 clientId);
    void keep(uint64 clientId, const QmMedia::SetUpTurn& turn);
    void forget(uint64 clientId);

private:
    std::mutex mutex;
    std::map<uint64, QmMedia::SetUpTurn> turns; // client id → place
};

} // namespace Quelmarsh::Zentrome
