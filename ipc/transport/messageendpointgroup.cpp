/*
 * Ties endpoints and two loops together through one group id. The loops do not touch the entries:
 * their passes reach the endpoints through the message system by id, while the entries own the
 * endpoints and remember how to make them again. Letting go therefore runs in a fixed order: loops
 * joined, endpoints closed, endpoints released. The entries have no lock of their own, so calls
 * that change them must not overlap.
 */
#include "ipc/transport/messageendpointgroup.h"

namespace Quelmarsh::IPC
{

MessageEndpointGroup::MessageEndpointGroup(IMessageSystem* system)
    : MessageEndpointGroup(system, system->newGroupId())
{
}

MessageEndpointGroup::MessageEndpointGroup(IMessageSystem* system, int32 groupId)
    : system(system), id(groupId), block(std::make_unique<Block>())
{
    block->receiveLoop.setGroupId(id);
    block->flushLoop.setGroupId(id);
}

MessageEndpointGroup::~MessageEndpointGroup()
{
    stopLoops();
    closeEndpoints();
}

IMessageEndpoint* MessageEndpointGroup::addEndpoint(EndpointConfig config)
{
    // Replaced before the configuration is kept, so that reopen makes the endpoint in this group
    // as well.
    config.groupId = id;
    std::unique_ptr<IMessageEndpoint> endpoint = system->createEndpoint(config);
    IMessageEndpoint* made = endpoint.get();
    block->entries.push_back({std::move(config), std::move(endpoint)});
    return made;
}

Loop& MessageEndpointGroup::loopOf(int32 kind) const
{
    if (kind == kReceiveLoop) return block->receiveLoop;
    return block->flushLoop;
}

bool MessageEndpointGroup::startLoop(int32 kind, LoopConfig config)
{
    if (config.name.empty()) config.name = "MessageEndpointGroup";
    return Loop::start(loopOf(kind), system, std::move(config));
}

void MessageEndpointGroup::stopLoop(int32 kind)
{
    loopOf(kind).stop();
}

void MessageEndpointGroup::requestStop(int32 kind)
{
    loopOf(kind).requestStop();
}

bool MessageEndpointGroup::isLoopRunning(int32 kind) const
{
    return loopOf(kind).isRunning();
}

void MessageEndpointGroup::setReceiveTimeout(int32 milliseconds)
{
    block->receiveLoop.setReceiveTimeout(milliseconds);
}

int32 MessageEndpointGroup::receive(int32 timeoutMilliseconds)
{
    return system->receive(id, timeoutMilliseconds);
}

bool MessageEndpointGroup::flush()
{
    return system->flush(id);
}

void MessageEndpointGroup::stopLoops()
{
    block->receiveLoop.stop();
    block->flushLoop.stop();
}

// The entries stay, with null endpoints: after stop on a group of two, endpointCount is still 2
// and endpointAt(0) is null. A second call finds nothing to close.
void MessageEndpointGroup::closeEndpoints()
{
    for (Entry& entry : block->entries)
        if (entry.endpoint) entry.endpoint->close();
    for (Entry& entry : block->entries)
        entry.endpoint.reset();
}

void MessageEndpointGroup::stop()
{
    stopLoops();
    closeEndpoints();
}

void MessageEndpointGroup::shutdown()
{
    stop();
    block->entries.clear();
}

void MessageEndpointGroup::reopen()
{
    stop();
    // Pointers that addEndpoint returned earlier are no longer valid here; endpointAt gives the
    // new endpoints at the same indexes.
    for (Entry& entry : block->entries)
        entry.endpoint = system->createEndpoint(entry.config);
}

std::size_t MessageEndpointGroup::endpointCount() const
{
    return block->entries.size();
}

IMessageEndpoint* MessageEndpointGroup::endpointAt(std::size_t index) const
{
    return index < block->entries.size() ? block->entries[index].endpoint.get() : nullptr;
}

} // namespace Quelmarsh::IPC
