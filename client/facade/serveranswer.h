#pragma once

#include "client/connection/client.h"
#include "remote/rvarn.h"

#include <optional>
#include <utility>

namespace Quelmarsh::Obrinet
{

// The client's media-service proxy, or null while it has no connection.
inline Zentrome::RVarn* remoteServiceOf(Client& client)
{
    Zentrome::Client::Context* connection = client.connection();
    return connection ? connection->remoteService() : nullptr;
}

// Makes one remote call through the client's proxy and waits for its answer in the
// client's slices. Nothing comes back when the client has no connection, the server's
// process went before the answer came, or the call was dropped unanswered: the callers
// then give their own answer for a lost server.
template <class T, class Call>
std::optional<T> askServer(Client& client, Call&& call)
{
    Zentrome::RVarn* service = remoteServiceOf(client);
    if (!service) return std::nullopt;
    Zentrome::Future<T> future = std::forward<Call>(call)(*service);
    if (!future || !client.awaitAnswer(*future) || !future->isKept()) return std::nullopt;
    return future->get();
}

} // namespace Quelmarsh::Obrinet
