#include "client/facade/clientreceivercancelhook.h"

#include "client/facade/serveranswer.h"
#include "remote/flags.h"

namespace Quelmarsh::Obrinet
{

ClientReceiverCancelHook::ClientReceiverCancelHook(IPtr<Client> connection, int64 id)
    : client(std::move(connection)), requestId(id)
{
}

void ClientReceiverCancelHook::onCancel()
{
    Zentrome::RVarn* service = client ? remoteServiceOf(*client) : nullptr;
    if (!service) return;
    Zentrome::ScanArgs request;
    request.mediaReceiverID = requestId;
    request.ownerID = 0;
    request.flags = Zentrome::ScanArgsFlags::kCancel;
    service->getResults(request);
}

} // namespace Quelmarsh::Obrinet
