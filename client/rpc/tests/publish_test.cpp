/*
 * Checks both directions of the publish text that travels with an answer. The receiver handler
 * gathers the events told while a request is handled into pieces of the form
 * [operation|number|topic]payload, and the sender handler parses such a text and calls the
 * matching method of its target. A bare Request carries the text, so no connection or dispatcher
 * is involved.
 */
#include "client/rpc/publish.h"

#include "client/rpc/request.h"

#include <gtest/gtest.h>

namespace Quelmarsh::RPC
{
namespace
{

// Keeps the called method's name beside the event, so that an event sent to the wrong method is
// noticed.
struct Heard
{
    Core::String operation;
    ContextEvent event;
};

class TargetRecorder final : public IPublishTarget
{
public:
    void onPublish(const ContextEvent& event, Request&) override { heard.push_back({"publish", event}); }
    void onShutdown(const ContextEvent& event, Request&) override { heard.push_back({"shutdown", event}); }
    std::vector<Heard> heard;
};

// The publish text of a request handled while the context told these events.
Core::String publishedDuring(std::vector<ContextEvent> events)
{
    auto context = owned(new Context());
    auto handler = owned(new PublishReceiverHandler(*context));
    Request request(0);
    // The callback stands for the work of the request: the handler gathers events only while it
    // runs.
    handler->handle(request,
                    [&]
                    {
                        for (const auto& e : events)
                            context->notifyListeners(e.kind, e.number, e.topic, e.payload);
                    });
    context->notifyListeners(kPublishEvent, 9, "after", "ignored"); // no request handled now
    return request.publishText;
}

TEST(Publish, EventsDuringARequestTravelInItsPublishText)
{
    EXPECT_EQ("[publish|3|topic]payload", publishedDuring({{1, 3, "topic", "payload"}}));
    // Kind 5 has no operation name, so that place stays empty, while the number 3 + 2 = 5, the
    // topic and the payload still travel.
    EXPECT_EQ("[|5|topic]payload", publishedDuring({{5, 3 + 2, "topic", "payload"}}));
    EXPECT_EQ("[shutdown|-1|]", publishedDuring({{2, -1, "", ""}}));
    // Pieces follow each other without a separator; the next opening bracket starts the next
    // event.
    EXPECT_EQ("[publish|1|a]x[shutdown|2|b]y", publishedDuring({{1, 1, "a", "x"}, {2, 2, "b", "y"}}));
    EXPECT_EQ("", publishedDuring({}));
}

TEST(Publish, SenderHandlerCallsTheTargetOfTheKind)
{
    // Only the empty text counts as not handled. Text with an unknown operation or no brackets
    // returns true although no target method is called.
    const struct
    {
        const char* text;
        bool handled;
        const char* operation; // empty: nothing called
        int32 kind;
        int32 number;
        const char* topic;
        const char* payload;
    } cases[] = {
        {"[publish|3|topic]payload", true, "publish", 1, 3, "topic", "payload"},
        {"[shutdown|0|bye]", true, "shutdown", 2, 0, "bye", ""},
        {"[|5|topic]payload", true, "", 0, 0, "", ""},
        {"[other|5|topic]payload", true, "", 0, 0, "", ""},
        {"no brackets", true, "", 0, 0, "", ""},
        {"", false, "", 0, 0, "", ""},
    };
    for (const auto& c : cases)
    {
        TargetRecorder target;
        auto handler = owned(new PublishSenderHandler(target));
        Request request(7);
        request.publishText = c.text;
        EXPECT_EQ(c.handled, handler->handle(request)) << c.text;
        if (*c.operation == '\0')
        {
            EXPECT_TRUE(target.heard.empty()) << c.text;
            continue;
        }
        ASSERT_EQ(1u, target.heard.size()) << c.text;
        const Heard& heard = target.heard[0];
        EXPECT_EQ(c.operation, heard.operation);
        EXPECT_EQ(c.kind, heard.event.kind);
        EXPECT_EQ(c.number, heard.event.number);
        EXPECT_EQ(c.topic, heard.event.topic);
        EXPECT_EQ(c.payload, heard.event.payload);
    }
}

} // namespace
} // namespace Quelmarsh::RPC
