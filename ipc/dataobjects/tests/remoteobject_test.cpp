/*
 * Checks how proxies collect calls into bulks, queue single calls, and hand answers to handlers,
 * and how BulkChangeNotifier draws a change notice from a bulk answer. Some tests talk to an echo
 * host and pump receive passes on the test thread, so their answer handlers run inside pumpUntil;
 * the last one leaves receiving to the client's loop. Others need no peer and feed request and
 * answer pairs straight into a receiver, completion or notifier. What travelled is read from the
 * host's bulk log and from the process-wide call log, which each new RemoteWorld clears.
 */
#include "ipc/dataobjects/bulkchangenotifier.h"
#include "ipc/dataobjects/remoteobjectbase.h"
#include "ipc/dataobjects/tests/remoteobject_testsupport.h"

#include "core/typeregistry.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Quelmarsh::DTOIPC
{
namespace
{

using namespace Testing;
using Strings = std::vector<std::string>;

// A handler that only tells, through the token's count, whether it still exists.
Handler keeping(const std::shared_ptr<int>& token)
{
    // The capture is a copy, so the count stays above one while some copy of the handler lives; a
    // count of one proves that the last is gone.
    return [token](Core::AnyObject&, Core::AnyObject&) { return Result::kHandled; };
}

// Has to match the format EchoHost logs: name "nest", id 7, continuation 0 and three items give
// "nest/7/0/3".
std::string bulkLine(const char* name, uint64 id, int continuation, int items)
{
    return std::string(name) + "/" + std::to_string(id) + "/" + std::to_string(continuation) + "/" +
           std::to_string(items);
}

TEST(RemoteObject, NestedBulkLeavesAsOneBulkAtTheOutermostEnd)
{
    RemoteWorld world;
    EchoProxy proxy(world.binding);
    const uint64 id = proxy.objectId();
    Log answers;

    proxy.beginBulk("nest");
    proxy.beginBulk("inner name is ignored");
    for (const char* argument : {"a", "b", "c"})
        proxy.call(argument, logExchange(answers));
    proxy.endBulk();
    // The inner end only lowers the depth from 2 to 1. The calls stay in the bulk, neither waiting
    // in the queue nor out as a request, which is why both places are checked.
    EXPECT_EQ(proxy.bulkDepth(), 1);
    EXPECT_EQ(world.queue().size(), 0U);
    EXPECT_FALSE(world.client->isRequestPending());

    proxy.endBulk();
    EXPECT_EQ(proxy.bulkDepth(), 0);
    EXPECT_FALSE(proxy.isBulkOpen());
    ASSERT_TRUE(world.pumpUntil([&] { return answers.size() == 3; }));
    EXPECT_EQ(answers.list(), (Strings{"a->a", "b->b", "c->c"}));
    // A single line with three items shows that the calls shared one request, named by the
    // outermost begin.
    EXPECT_EQ(world.host.bulks.list(), (Strings{bulkLine("nest", id, 0, 3)}));
    const std::string prefix = std::to_string(id) + ":";
    // The service still gets the calls one by one and in the order they were made, each under the
    // proxy's object id.
    EXPECT_EQ(EchoService::calls().list(), (Strings{prefix + "a", prefix + "b", prefix + "c"}));
}

TEST(RemoteObject, ABulkWithoutCallsSendsNothingAndDestroysItsHandlers)
{
    RemoteWorld world;
    EchoProxy proxy(world.binding);
    auto token = std::make_shared<int>(0);

    proxy.beginBulk("empty");
    proxy.addBulkHandler(keeping(token));
    proxy.endBulk();
    // Only the test's own share is left, so the end destroyed the handler instead of holding it
    // for an answer that can't come.
    EXPECT_EQ(token.use_count(), 1);

    // A cleared bulk stays open and goes the same way.
    proxy.beginBulk("cleared");
    // With a bulk open, call() adds a message and a handler; clearBulk has to drop both, or
    // handlers and answers would no longer pair up.
    proxy.call("dropped", keeping(token));
    EXPECT_TRUE(proxy.clearBulk());
    EXPECT_EQ(token.use_count(), 1);
    ASSERT_TRUE(proxy.isBulkOpen());
    EXPECT_TRUE(proxy.bulk()->items.empty());
    // Clearing doesn't undo the begin, so this end is still needed to close the bulk.
    proxy.endBulk();

    EXPECT_FALSE(proxy.isBulkOpen());
    EXPECT_EQ(world.queue().size(), 0U);
    EXPECT_FALSE(world.client->isRequestPending());
}

TEST(RemoteObject, BulkAnswerRunsTheHandlersInOrderAndTheirCallsLeaveAsOneContinuation)
{
    RemoteWorld world;
    EchoProxy proxy(world.binding);
    const uint64 id = proxy.objectId();
    Log log;
    // The observer gets the whole bulk answer before the handlers get their items, once for each
    // bulk that comes back.
    proxy.setBulkObserver(
        [&log](Core::AnyObject&, Core::AnyObject& answer)
        {
            log.add("observer saw " + std::to_string(as<Bulk>(answer).items.size()));
            return Result::kHandled;
        });

    proxy.beginBulk("first");
    for (std::string argument : {"a", "b", "c"})
    {
        // The argument is captured by value because the loop variable is gone by the time the
        // answer arrives.
        proxy.call(argument,
                   [&, argument](Core::AnyObject& request, Core::AnyObject& answer)
                   {
                       // Nothing queued or out while the handlers run: the follow-ups wait.
                       log.add(describeExchange(request, answer) + " queued " +
                               std::to_string(world.queue().size()) + " pending " +
                               std::to_string(world.client->isRequestPending()));
                       // A bulk is open while the handlers run, so this call joins it instead of
                       // being pushed. It leaves after the last handler, together with the calls
                       // of the other two.
                       proxy.call(argument + "2", logExchange(log));
                       return Result::kHandled;
                   });
    }
    proxy.endBulk();

    // Eight lines: one from the observer and three from the handlers, for the first bulk and again
    // for its continuation.
    ASSERT_TRUE(world.pumpUntil([&] { return log.size() == 8; }));
    EXPECT_EQ(log.list(),
              (Strings{"observer saw 3", "a->a queued 0 pending 0", "b->b queued 0 pending 0",
                       "c->c queued 0 pending 0", "observer saw 3", "a2->a2", "b2->b2", "c2->c2"}));
    // The follow-up bulk keeps the name and object id of the first and differs in its continuation
    // number, 1 instead of 0.
    EXPECT_EQ(world.host.bulks.list(), (Strings{bulkLine("first", id, 0, 3), bulkLine("first", id, 1, 3)}));
    EXPECT_EQ(proxy.bulkDepth(), 0);
    EXPECT_FALSE(proxy.isBulkOpen());

    // A bulk opened afterwards is no continuation.
    proxy.beginBulk("later");
    EXPECT_EQ(proxy.bulk()->continuation, 0);
    proxy.endBulk();
}

TEST(RemoteObject, BulkReceiverRefusesWhatIsNotABulkAndRunsNoHandler)
{
    RemoteWorld world;
    EchoProxy proxy(world.binding);
    std::atomic<int> handled{0};
    auto counting = [&handled](Core::AnyObject&, Core::AnyObject&)
    {
        ++handled;
        return Result::kHandled;
    };

    Bulk oneCall;
    oneCall.items.push_back(echoCall(proxy.objectId(), "a"));
    Bulk oneAnswer;
    oneAnswer.items.push_back(makeRemoteResponse({Core::String("a"), {}}));
    // Keeps the bulk type but loses the value, so a receiver that compared only the type name
    // would go on to read a bulk that isn't there.
    Core::AnyObject emptyBulk = Core::AnyObject::create(typeNamed("DTOIPC::Bulk"));
    emptyBulk.reset();
    // Each case spoils one side of the pair and leaves the other a valid bulk, so a refusal can be
    // traced to that side.
    const struct
    {
        const char* what;
        Core::AnyObject request;
        Core::AnyObject answer;
    } cases[] = {
        {"a response for an answer", makeBulk(oneCall), makeRemoteResponse({Core::String("a"), {}})},
        {"no answer", makeBulk(oneCall), Core::AnyObject()},
        {"a bulk type without a value", makeBulk(oneCall), emptyBulk},
        {"a call for a request", echoCall(proxy.objectId(), "a"), makeBulk(oneAnswer)},
    };
    for (const auto& item : cases)
    {
        proxy.beginBulk("collect");
        proxy.addBulkHandler(counting);
        // Must be made while the bulk is open, since it takes up the handlers collected there. It
        // stays usable after endBulk, which sends nothing here because the bulk holds a handler
        // but no call.
        Handler receiver = proxy.makeBulkReceiver();
        proxy.endBulk();
        Core::AnyObject request = item.request;
        Core::AnyObject answer = item.answer;
        EXPECT_EQ(receiver(request, answer), Result::kFailed) << item.what;
        // A refused pair must not leave behind the bulk that is open while handlers run.
        EXPECT_EQ(proxy.bulkDepth(), 0) << item.what;
    }
    EXPECT_EQ(handled.load(), 0);

    // The same receiver runs its handler for a matching pair.
    proxy.beginBulk("collect");
    proxy.addBulkHandler(counting);
    Handler receiver = proxy.makeBulkReceiver();
    proxy.endBulk();
    Core::AnyObject request = makeBulk(oneCall);
    Core::AnyObject answer = makeBulk(oneAnswer);
    EXPECT_EQ(receiver(request, answer), Result::kHandled);
    EXPECT_EQ(handled.load(), 1);
}

TEST(RemoteObject, FlushBulkSendsTheCollectedCallsAndKeepsTheDepth)
{
    RemoteWorld world;
    EchoProxy proxy(world.binding);
    const uint64 id = proxy.objectId();
    Log answers;
    // With no bulk open there is nothing to send, and flushing must not open one.
    EXPECT_FALSE(proxy.flushBulk("nothing open"));

    proxy.beginBulk("outer");
    proxy.beginBulk("inner");
    proxy.call("a", logExchange(answers));
    proxy.call("b", logExchange(answers));
    // Sends the two calls under the name "outer" and puts an empty bulk called "next" in their
    // place. Both begins still count, so the depth stays 2.
    EXPECT_TRUE(proxy.flushBulk("next"));
    EXPECT_EQ(proxy.bulkDepth(), 2);
    ASSERT_TRUE(proxy.isBulkOpen());
    EXPECT_EQ(proxy.bulk()->name, "next");
    EXPECT_EQ(proxy.bulk()->objectId, id);
    EXPECT_TRUE(proxy.bulk()->items.empty());
    // The request is already out although neither begin has been ended.
    EXPECT_TRUE(world.client->isRequestPending());

    ASSERT_TRUE(world.pumpUntil([&] { return answers.size() == 2; }));
    // Two ends balance the two begins. The bulk "next" stayed empty, so closing it sends nothing
    // and its name never reaches the host.
    proxy.endBulk();
    proxy.endBulk();
    EXPECT_FALSE(world.client->isRequestPending());
    EXPECT_EQ(answers.list(), (Strings{"a->a", "b->b"}));
    EXPECT_EQ(world.host.bulks.list(), (Strings{bulkLine("outer", id, 0, 2)}));
}

TEST(RemoteObject, AnUnbalancedEndLeavesTheBulkStateUsable)
{
    RemoteWorld world;
    EchoProxy proxy(world.binding);
    const uint64 id = proxy.objectId();
    auto token = std::make_shared<int>(0);
    Log answers;

    // An end without a begin leaves the depth at 0. Were it to fall to -1, the next begin would
    // only bring it back to 0 and the pairs would no longer match.
    proxy.endBulk();
    EXPECT_EQ(proxy.bulkDepth(), 0);
    // Without an open bulk a call or a handler is dropped, not kept for a later bulk.
    proxy.addBulkCall(echoCall(id, "stray"));
    proxy.addBulkHandler(keeping(token));
    EXPECT_EQ(token.use_count(), 1);

    proxy.beginBulk("after");
    EXPECT_EQ(proxy.bulkDepth(), 1);
    proxy.call("a", logExchange(answers));
    proxy.endBulk();
    ASSERT_TRUE(world.pumpUntil([&] { return answers.size() == 1; }));
    EXPECT_EQ(answers.list(), (Strings{"a->a"}));
    // One item, so the stray call from before the begin did not slip into this bulk.
    EXPECT_EQ(world.host.bulks.list(), (Strings{bulkLine("after", id, 0, 1)}));
}

TEST(RemoteObject, BoundChangeCallbackTakesTheResponseTextOfEverySingleCall)
{
    RemoteWorld world;
    EchoProxy proxy(world.binding);
    Strings changes;
    Core::ItemChangeEvent* kept = nullptr;
    proxy.bindLocalImpl(
        [&](Core::ItemChangeEvent& event)
        {
            // The cast relies on the notices of a bound callback being ItemChangeData, which
            // carries the response text in its data member.
            auto& data = static_cast<Core::ItemChangeData&>(event);
            changes.push_back(data.data + " kind " + std::to_string(event.kind) + " word " +
                              std::to_string(event.word) + " text '" + event.text + "'");
            if (!kept)
            {
                // The extra reference keeps the first notice alive past the callback; the release
                // at the end of the test pairs with it.
                event.addRef();
                kept = &event;
            }
        });
    Log answers;
    proxy.call("x", logExchange(answers));
    proxy.call("", logExchange(answers));

    ASSERT_TRUE(world.pumpUntil([&] { return answers.size() == 2; }));
    // An empty response text still brings a notice here, whereas BulkChangeNotifier stays silent
    // on one.
    EXPECT_EQ(changes, (Strings{"x kind 2 word 0 text ''", " kind 2 word 0 text ''"}));
    // The text was moved into the notice before the caller's handler ran, so that handler finds an
    // empty response: "x->" instead of "x->x".
    EXPECT_EQ(answers.list(), (Strings{"x->", "->"}));
    // A notice the callback kept outlives the call.
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(static_cast<Core::ItemChangeData*>(kept)->data, "x");
    // Zero means this was the last reference, so the sending side has let go of its own. The
    // notice must not be touched after this.
    EXPECT_EQ(kept->release(), 0);
}

TEST(RemoteObject, LocalHandlerSeesTheAnswerFirstAndCanStopTheQueue)
{
    // Completes one queued call with a response and answers what the completion answered.
    struct Case
    {
        const char* what;
        std::optional<Result> local; // none: no local handler
        bool callerHandler;
        Result completion;
        bool callerRan;
    };
    // After a local kHandled or kNotHandled the caller's handler runs and its result counts;
    // kClose and kFailed skip it and are returned as they are. Without a caller's handler the
    // local result stands, and with neither the completion is kHandled.
    const Case cases[] = {
        {"no local handler", std::nullopt, true, Result::kNotHandled, true},
        {"local handled", Result::kHandled, true, Result::kNotHandled, true},
        {"local not handled", Result::kNotHandled, true, Result::kNotHandled, true},
        {"local close", Result::kClose, true, Result::kClose, false},
        {"local failed", Result::kFailed, true, Result::kFailed, false},
        {"local only", Result::kNotHandled, false, Result::kNotHandled, false},
        {"nothing at all", std::nullopt, false, Result::kHandled, false},
    };
    for (const Case& item : cases)
    {
        Client client;
        client.create(clientConfig("ipc:///nowhere", false));
        EchoProxy proxy(RemoteBinding(5, client));
        Strings seen;
        if (item.local)
            proxy.setLocalHandler(
                [&seen, result = *item.local](Core::AnyObject&, Core::AnyObject&)
                {
                    seen.push_back("local");
                    return result;
                });
        Handler caller;
        if (item.callerHandler)
            caller = [&seen](Core::AnyObject&, Core::AnyObject&)
            {
                seen.push_back("caller");
                // Differs from the local kHandled, so the "local handled" case can tell whose
                // result the completion returned.
                return Result::kNotHandled;
            };
        // Reports success without sending, so the queue takes the call as out and the test can
        // complete it by hand.
        auto fakeSender = [](Core::AnyObject&, Core::AnyObject&) { return Result::kHandled; };
        proxy.push(fakeSender, std::move(caller));

        Core::AnyObject request = echoCall(5, "a");
        Core::AnyObject answer = makeRemoteResponse({Core::String("a"), {}});
        EXPECT_EQ(proxy.responseQueue()->makeClientResponse()(request, answer), item.completion) << item.what;
        Strings expected;
        if (item.local) expected.push_back("local");
        if (item.callerRan) expected.push_back("caller");
        EXPECT_EQ(seen, expected) << item.what;
    }
}

TEST(RemoteObject, LocalHandlerAnsweringCloseStopsTheLineOverTheWire)
{
    RemoteWorld world;
    EchoProxy proxy(world.binding);
    std::atomic<int> localCalls{0};
    proxy.setLocalHandler(
        [&localCalls](Core::AnyObject&, Core::AnyObject&)
        {
            ++localCalls;
            return Result::kClose;
        });
    Log answers;
    proxy.call("a", logExchange(answers));
    proxy.call("b", logExchange(answers));

    ASSERT_TRUE(world.pumpUntil([&] { return localCalls.load() == 1; }));
    EXPECT_TRUE(answers.list().empty());
    // The close left the second call in the queue, where a handled answer would have let it go
    // out.
    EXPECT_EQ(world.queue().size(), 1U);
    EXPECT_FALSE(world.client->isRequestPending()); // the second call never left
    EXPECT_EQ(EchoService::calls().list(), (Strings{std::to_string(proxy.objectId()) + ":a"}));
}

TEST(RemoteObject, ThenSendSendsOnceThroughTheClientOfTheMomentItRuns)
{
    RemoteWorld world;
    Client* current = nullptr;
    // The client pointer is still null here. The handler looks at the variable when it runs, so
    // the later assignment takes effect.
    Handler sender = Net::thenSend(current, ping("once"));
    Core::AnyObject first;
    Core::AnyObject second;

    Handler early = Net::thenSend(current, ping("early"));
    EXPECT_EQ(early(first, second), Result::kFailed);

    current = world.client.get();
    EXPECT_EQ(sender(first, second), Result::kHandled);
    EXPECT_TRUE(world.client->isRequestPending());
    ASSERT_TRUE(world.pumpUntil([&] { return !world.client->isRequestPending(); }));
    // The first run gave the message away, so a second has nothing to send. The wait before it
    // lets the next check show that no new request went out.
    EXPECT_EQ(sender(first, second), Result::kFailed);
    EXPECT_FALSE(world.client->isRequestPending());
}

TEST(RemoteObject, BindingsShareOneQueuePerClientAndANewClientGetsANewQueue)
{
    RemoteObjectBase broker;
    EXPECT_EQ(broker.objectId(), RemoteObjectBase::kBrokerId);
    EXPECT_EQ(broker.client(), nullptr);
    EXPECT_FALSE(broker.responseQueue());
    // Without a client there is no queue to hold the call, so push reports failure.
    EXPECT_EQ(broker.push([](Core::AnyObject&, Core::AnyObject&) { return Result::kHandled; }, {}),
              Result::kFailed);

    Client client;
    client.create(clientConfig("ipc:///nowhere", false));
    RemoteBinding binding(1001, client);
    std::weak_ptr<ClientResponseQueue> first = binding.queue;
    {
        RemoteObjectBase a(binding);
        RemoteObjectBase b(binding);
        EXPECT_EQ(a.objectId(), 1001U);
        EXPECT_EQ(a.client(), &client);
        // One share for the binding and one for each of the two objects.
        EXPECT_EQ(binding.queue.use_count(), 3);
        // Even the same client brings a new queue. Existing objects keep the old one, which goes
        // with the last of them.
        binding.setClient(client);
        EXPECT_FALSE(first.expired()); // the objects still share it
        EXPECT_NE(binding.queue, a.responseQueue());
    }
    EXPECT_TRUE(first.expired());
    EXPECT_EQ(binding.queue.use_count(), 1);
}

TEST(RemoteObject, DestroyingAnObjectReleasesItsCallablesUncalledInOrder)
{
    // Each callable holds the last share of a marker that logs when it goes.
    struct Marker
    {
        Marker(Strings& log, const char* name) : log(log), name(name) {}
        Strings& log;
        const char* name;
        ~Marker() { log.push_back(name); }
    };
    Strings log;
    Strings calls;
    auto holding = [&](const char* name)
    {
        // Copies of the callable share one marker, so it logs once, when the last copy is
        // destroyed.
        return [&calls, marker = std::make_shared<Marker>(log, name)](Core::AnyObject&, Core::AnyObject&)
        {
            calls.push_back(marker->name);
            return Result::kHandled;
        };
    };
    {
        Client client;
        client.create(clientConfig("ipc:///nowhere", false));
        EchoProxy proxy(RemoteBinding(5, client));
        proxy.setLocalHandler(holding("local"));
        proxy.setBulkObserver(holding("observer"));
        proxy.beginBulk("open");
        proxy.call("a", holding("first handler"));
        proxy.call("b", holding("second handler"));
    }
    // The observer goes first, then the open bulk's handlers in the order they were added, and the
    // local handler last.
    EXPECT_EQ(log, (Strings{"observer", "first handler", "second handler", "local"}));
    EXPECT_TRUE(calls.empty());
}

TEST(BulkChangeNotifier, HandsTheTextOfTheLastBulkItemToItsCallback)
{
    BulkChangeNotifier notifier;
    EXPECT_TRUE(Core::TypeRegistry::instance().isRegistered("Core::ItemChangeData"));
    ASSERT_NE(notifier.changeData(), nullptr);
    EXPECT_EQ(notifier.changeData()->kind, Core::ItemChangeEvent::kDefaultKind);

    Strings texts;
    notifier.setCallback([&texts](Core::ItemChangeEvent& event)
                         { texts.push_back(static_cast<Core::ItemChangeData&>(event).data); });

    auto bulkOf = [](std::vector<Core::AnyObject> items)
    {
        Bulk bulk;
        bulk.items = std::move(items);
        return makeBulk(std::move(bulk));
    };
    auto response = [](const char* text) { return makeRemoteResponse({Core::String(text), {}}); };
    // Only the last item counts: "x" then "y" reports "y", but "x" then an empty text reports
    // nothing and doesn't fall back to "x". Such a bulk is still kHandled; kFailed is kept for
    // answers that are no bulk.
    const struct
    {
        const char* what;
        Core::AnyObject answer;
        Result result;
        Strings texts;
    } cases[] = {
        {"last response", bulkOf({response("x"), response("y")}), Result::kHandled, {"y"}},
        {"empty last text", bulkOf({response("x"), response("")}), Result::kHandled, {}},
        {"last item no response", bulkOf({response("x"), ping("p")}), Result::kHandled, {}},
        {"no items", bulkOf({}), Result::kHandled, {}},
        {"not a bulk", response("z"), Result::kFailed, {}},
        {"nothing", Core::AnyObject(), Result::kFailed, {}},
    };
    for (const auto& item : cases)
    {
        texts.clear();
        Core::AnyObject request;
        Core::AnyObject answer = item.answer;
        EXPECT_EQ(notifier(request, answer), item.result) << item.what;
        EXPECT_EQ(texts, item.texts) << item.what;
    }
}

TEST(BulkChangeNotifier, ObservesBulkAnswersHandledOnTheClientsLoop)
{
    // From here on the client's loop handles the answers on its own thread, so the test waits with
    // eventually() and doesn't pump.
    RemoteWorld world(true);
    EchoProxy proxy(world.binding);
    BulkChangeNotifier notifier;
    Log texts;
    notifier.setCallback([&texts](Core::ItemChangeEvent& event)
                         { texts.add(static_cast<Core::ItemChangeData&>(event).data); });
    proxy.setBulkObserver([&notifier](Core::AnyObject& request, Core::AnyObject& answer)
                          { return notifier(request, answer); });
    Log answers;

    proxy.beginBulk("changes");
    proxy.call("p", logExchange(answers));
    proxy.call("q", logExchange(answers));
    proxy.endBulk();

    ASSERT_TRUE(eventually([&] { return answers.size() == 2; }));
    // The second answer is logged from inside its handler, while the loop may still be busy with
    // the bulk. Settling waits for that to finish.
    world.settle();
    EXPECT_EQ(texts.list(), (Strings{"q"}));
    // The observer ran before the handlers and took the last text away.
    EXPECT_EQ(answers.list(), (Strings{"p->p", "q->"}));
}

} // namespace
} // namespace Quelmarsh::DTOIPC
