#pragma once

#include "base/iptr.h"
#include "client/rpc/context.h"
#include "client/rpc/senderhandler.h"
#include "core/referenceimpl.h"
#include "core/uniquefunction.h"

namespace Quelmarsh::RPC
{

struct Request;

// The publish channel: events that a called method publishes on its context travel
// back to the caller appended to the answer's publish text, one after the other, each
// as "[" kind name "|" number "|" topic "]" payload, the kind name being "publish" (1),
// "shutdown" (2) or empty. Nothing is escaped: a "|" or "]" in a topic, or a "[" in a
// payload, breaks the text, which the channel's own users avoid.
namespace Publish
{
// The event's text.
Core::String eventText(const ContextEvent& event);
// The first event of a publish text; false when it has no "[" ... "]" part.
bool parse(Core::StringView text, ContextEvent& event);
} // namespace Publish

// The receiving side: while it handles a request it listens to the context and
// appends every event to that request's publish text.
class PublishReceiverHandler final : public Core::ReferenceImpl<Core::IVirtualReference>,
                                     public IContextListener
{
public:
    // The context must outlive the handler.
    explicit PublishReceiverHandler(Context& context) : context(context) {}

    // Runs the work (the called method) with the handler listening on behalf of the
    // request. One request at a time.
    void handle(Request& request, const Core::UniqueFunction<void()>& work);

    void onContextEvent(const ContextEvent& event) override;

private:
    Context& context;
    Request* current = nullptr;
};

// What the sending side calls for the events it reads.
class IPublishTarget
{
public:
    virtual ~IPublishTarget() = default;
    virtual void onPublish(const ContextEvent& event, Request& request) = 0;
    virtual void onShutdown(const ContextEvent& event, Request& request) = 0;
};

// The sending side: reads the first event of an answer's publish text and calls the
// target's operation of its kind; other kinds call nothing. True when the request had
// a publish text.
class PublishSenderHandler final : public Core::ReferenceImpl<ISenderHandler>
{
public:
    // The target must outlive the handler.
    explicit PublishSenderHandler(IPublishTarget& target) : target(target) {}
    bool handle(Request& request) override;

private:
    IPublishTarget& target;
};

} // namespace Quelmarsh::RPC
