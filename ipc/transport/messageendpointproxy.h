/*
 * Passes each call straight to a target endpoint given at construction and keeps no state besides
 * that pointer. The target must not be null and must outlive the proxy. Destroying the proxy does
 * nothing to the target, whereas a call to close is forwarded like the others and reaches it.
 */
#pragma once

#include "ipc/transport/imessageendpoint.h"

namespace Quelmarsh::IPC
{

// Forwards every operation to another endpoint, which it neither owns nor closes.
class MessageEndpointProxy final : public IMessageEndpoint
{
public:
    explicit MessageEndpointProxy(IMessageEndpoint* target) : target(target) {}

    IBStream* beginMessage(uint32 expectedSize) override { return target->beginMessage(expectedSize); }
    bool send(IBStream* message) override { return target->send(message); }
    void setReceiver(IMessageReceiver* receiver) override { target->setReceiver(receiver); }
    int32 type() override { return target->type(); }
    bool receive(bool flush) override { return target->receive(flush); }
    void close() override { target->close(); }
    bool isClosed() override { return target->isClosed(); }
    int32 groupId() override { return target->groupId(); }
    bool isAttached() override { return target->isAttached(); }

private:
    IMessageEndpoint* target;
};

} // namespace Quelmarsh::IPC
