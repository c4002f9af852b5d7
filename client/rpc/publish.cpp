/*
 * Carries context events back to a caller as text inside the answer. On the receiving side a
 * handler listens to the context during the called method and appends each event to the request;
 * on the sending side the text is parsed and the target's matching operation is called. eventText
 * and parse must agree on the format, since each is the other's counterpart.
 */
#include "client/rpc/publish.h"

#include "client/rpc/request.h"

#include <charconv>

namespace Quelmarsh::RPC
{
namespace Publish
{

namespace
{
constexpr Core::StringView kPublishName = "publish";
constexpr Core::StringView kShutdownName = "shutdown";

// Unnamed kinds give an empty name, which kindOfName turns into 0, so their original value does
// not survive the trip.
Core::StringView kindName(int32 kind)
{
    if (kind == kPublishEvent) return kPublishName;
    if (kind == kShutdownEvent) return kShutdownName;
    return {};
}

int32 kindOfName(Core::StringView name)
{
    if (name == kPublishName) return kPublishEvent;
    if (name == kShutdownName) return kShutdownEvent;
    return 0;
}

// The text up to the next "|" (all of it when there is none); moves past the "|".
Core::StringView nextPart(Core::StringView& rest)
{
    // With no bar left, find gives npos and substr takes the whole rest; further calls then return
    // empty parts, so missing fields read as empty.
    const std::size_t bar = rest.find('|');
    const Core::StringView part = rest.substr(0, bar);
    rest = bar == Core::StringView::npos ? Core::StringView() : rest.substr(bar + 1);
    return part;
}
} // namespace

Core::String eventText(const ContextEvent& event)
{
    // Kind 1, number 5, topic "a" and payload "x" give "[publish|5|a]x".
    Core::String text = "[";
    text += kindName(event.kind);
    text += '|';
    text += std::to_string(event.number);
    text += '|';
    text += event.topic;
    text += ']';
    text += event.payload;
    return text;
}

bool parse(Core::StringView text, ContextEvent& event)
{
    // In "[shutdown|5|t]bye" the brackets are at 0 and 13, so the head is the 12 characters
    // "shutdown|5|t" and the payload is "bye".
    const std::size_t open = text.find('[');
    const std::size_t close = text.find(']');
    if (open == Core::StringView::npos || close == Core::StringView::npos || close < open) return false;
    Core::StringView head = text.substr(open + 1, close - open - 1);
    const Core::StringView name = nextPart(head);
    const Core::StringView number = nextPart(head);
    event.kind = kindOfName(name);
    // from_chars leaves its target unchanged when it finds no number, so this zero is the result
    // for an empty or non-numeric part.
    event.number = 0;
    std::from_chars(number.data(), number.data() + number.size(), event.number);
    event.topic.assign(nextPart(head));
    event.payload.assign(text.substr(close + 1));
    return true;
}

} // namespace Publish

void PublishReceiverHandler::handle(Request& request, const Core::UniqueFunction<void()>& work)
{
    // Stops listening however the work ends.
    struct Listening
    {
        PublishReceiverHandler& handler;
        ~Listening()
        {
            handler.context.removeListener(&handler);
            handler.current = nullptr;
        }
    };
    // Set before listening starts, so an event that arrives at once already has its request.
    current = &request;
    context.addListener(this);
    Listening listening{*this};
    work();
}

void PublishReceiverHandler::onContextEvent(const ContextEvent& event)
{
    if (current) current->publishText += Publish::eventText(event);
}

bool PublishSenderHandler::handle(Request& request)
{
    if (request.publishText.empty()) return false;
    ContextEvent event;
    // The result tells whether there was a publish text, not whether it could be read, so an
    // unreadable one still answers true.
    if (!Publish::parse(request.publishText, event)) return true;
    if (event.kind == kPublishEvent)
        target.onPublish(event, request);
    else if (event.kind == kShutdownEvent)
        target.onShutdown(event, request);
    return true;
}

} // namespace Quelmarsh::RPC
