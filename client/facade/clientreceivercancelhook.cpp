/*
 * Turns a cancel by the host into one getResults call that carries the stored request id and the
 * cancel flag.
 */
#include "client/facade/clientreceivercancelhook.h"

#include "client/facade/serveranswer.h"
#include "remote/flags.h"

namespace Quelmarsh::Obrinet
{

ClientReceiverCancelHook::ClientReceiverCancelHook(IPtr<Client> connection, int64 id)
    : client(std::move(connection)), requestId(id)
{
}

Zentrome::ScanArgs ClientReceiverCancelHook::cancelRequest(int64 id)
{
    Zentrome::ScanArgs request;
    request.mediaReceiverID = id;
    request.ownerID = 0;
    request.flags = Zentrome::ScanArgsFlags::kCancel;
    return request;
}

void ClientReceiverCancelHook::onCancel()
{
    // Without a client, or when no service is returned for it, the cancel is dropped; nothing is
    // kept to send later.
    if (Zentrome::RVarn* service = client ? remoteServiceOf(*client) : nullptr)
        service->getResults(cancelRequest(requestId));
}

} // namespace Quelmarsh::Obrinet
