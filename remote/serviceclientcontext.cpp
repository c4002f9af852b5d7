/*
 * Sends a bind or drop request as one queued exchange and returns its future, which the answer
 * handler settles once the answer has passed the type check.
 */
#include "remote/serviceclientcontext.h"

#include "ipc/dataobjects/dataio.h"

namespace Quelmarsh::DTOIPC
{

const BindRemote* ServiceClientContext::bindAnswer(const Core::AnyObject& answer)
{
    if (!holdsValue(answer) || answer.type()->fullName() != "DTOIPC::BindRemote") return nullptr;
    return static_cast<const BindRemote*>(answer.value());
}

void ServiceClientContext::settle(const Promise& promise, bool value)
{
    // The value is stored before completion, so that a waiter woken by complete reads the right
    // one.
    promise->value() = value;
    promise->complete();
}

IPtr<Threading::IFuture<bool>> ServiceClientContext::handshake(BindRemote request, const Promise& promise,
                                                               Handler onAnswer)
{
    IPtr<Threading::IFuture<bool>> future = owned(promise->getFuture());
    if (const auto& queue = responseQueue())
        queue->push(Net::thenSend(clientSlot(), makeBindRemote(request)), std::move(onAnswer));
    return future;
}

} // namespace Quelmarsh::DTOIPC
