#pragma once

#include "ipc/transport/imessageendpoint.h"

namespace Quelmarsh::DTOIPC
{

// The receiver a data-object connection gives its endpoint: it forwards what arrives to
// the connection's context.
template <class Context>
class IMessageHandler : public IPC::IMessageReceiver
{
public:
    virtual void setContext(Context* context) = 0;
};

// Holds the context it forwards to; null until set.
template <class Context>
class MessageHandlerBase : public IMessageHandler<Context>
{
public:
    void setContext(Context* newContext) override { context = newContext; }

protected:
    Context* context = nullptr;
};

} // namespace Quelmarsh::DTOIPC
