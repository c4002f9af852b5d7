/*
 * Keeps at most one turn per client id under a mutex; take removes what it answers, so a client
 * that has to wait again must be given its turn back through keep.
 */
#include "server/clientsetupturns.h"

namespace Quelmarsh::Zentrome
{

QmMedia::SetUpTurn ClientSetUpTurns::take(uint64 clientId)
{
    const std::lock_guard guard(mutex);
    const auto kept = turns.find(clientId);
    if (kept == turns.end()) return {};
    const QmMedia::SetUpTurn turn = kept->second;
    turns.erase(kept);
    return turn;
}

void ClientSetUpTurns::keep(uint64 clientId, const QmMedia::SetUpTurn& turn)
{
    const std::lock_guard guard(mutex);
    turns[clientId] = turn;
}

void ClientSetUpTurns::forget(uint64 clientId)
{
    const std::lock_guard guard(mutex);
    turns.erase(clientId);
}

} // namespace Quelmarsh::Zentrome
