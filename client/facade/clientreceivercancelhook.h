#pragma once

#include "base/funknownimpl.h"
#include "base/iptr.h"
#include "media/model/imediareceiver.h"
#include "remote/dataobjects.h"

namespace Quelmarsh::Obrinet
{

class Client;

// Handed to the host's result receiver with each lookup: when the host cancels the
// receiver, the server is asked to cancel the query of that request. Every onCancel
// sends one request, which is not waited for.
class ClientReceiverCancelHook final : public FUnknownImpl::ImplementsImpl<QmMedia::IMediaReceiverCancelHook>
{
public:
    ClientReceiverCancelHook(IPtr<Client> client, int64 requestId);

    void onCancel() override;

    // The getResults request that cancels the request's query on the server.
    static Zentrome::ScanArgs cancelRequest(int64 requestId);

private:
    ~ClientReceiverCancelHook() override = default;

    IPtr<Client> client;
    int64 requestId;
};

} // namespace Quelmarsh::Obrinet
