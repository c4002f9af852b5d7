/*
 * Runs data-object servers on local socket addresses and checks the answers a raw requester gets
 * back, byte for byte or decoded. Most servers receive on their own loop while the test thread
 * sends and waits, so a test closes the server before it reads what a handler or observer
 * recorded. Tests about waking a waiter first make sure that the waiter is registered, then cause
 * the event. Servers configured as dedicated can stay silent or hold requests; the others answer
 * request by request.
 */
#include "ipc/dataobjects/server.h"
#include "ipc/dataobjects/tests/server_testsupport.h"

#include <gtest/gtest.h>

#include <future>

namespace Quelmarsh::DTOIPC
{
namespace
{

using namespace Testing;

// Returns only once the join is counted as waiting, so whatever the test does next cannot happen
// before somebody waits for it. The task refers to the server, which therefore has to outlive the
// future; a future from std::async also blocks in its destructor until the task ends.
std::future<bool> waitingForShutdown(Server& server)
{
    std::future<bool> waiter = std::async(std::launch::async, [&server] { return server.joinShutdown(-1); });
    EXPECT_TRUE(eventually([&] { return server.context()->shutdownMonitor().waitingCount() == 1; }));
    return waiter;
}

// Waits up to kDeadline without taking the result, so the caller can still call get() once
// afterwards.
bool finishes(std::future<bool>& waiter)
{
    return waiter.wait_for(kDeadline) == std::future_status::ready;
}

TEST(DataObjectServer, EchoesPingsAndRequestsNobodyHandles)
{
    SocketFolder folder;
    Server server;
    ASSERT_EQ(server.createAndOpen(serverConfig(folder.address("s"))), Result::kHandled);
    Requester requester(folder.address("s"));

    requester.send(ping("x"));
    EXPECT_EQ(requester.answer(1), encode(ping("x")).bytes);
    // One answer is already recorded, so ask waits for position 2. The string comes back unchanged
    // although no request handler was given.
    EXPECT_EQ(describe(requester.ask(str("hello"))), "hello");
}

TEST(DataObjectServer, PingIsAnsweredBeforeTheRequestHandler)
{
    SocketFolder folder;
    Calls calls;
    Server server;
    server.createAndOpen(serverConfig(folder.address("s")), calls.handler());
    Requester requester(folder.address("s"));

    EXPECT_EQ(as<Ping>(requester.ask(ping("x"))).response, "x");
    // The Ping's answer has arrived by now, so a handler called on the way to it would have left
    // an entry.
    EXPECT_TRUE(calls.list().empty());
}

TEST(DataObjectServer, AnswersABulkItemByItemWithAnEmptyName)
{
    SocketFolder folder;
    Server server;
    std::vector<std::string> phases;
    // Creating and opening separately leaves room to install the observer before the loop can
    // receive a bulk.
    server.create(serverConfig(folder.address("s")));
    server.setBulkObserver([&](int32 phase, Core::AnyObject&, Core::AnyObject&)
                           { phases.push_back(std::to_string(phase)); });
    server.open();
    Requester requester(folder.address("s"));

    Bulk bulk;
    bulk.name = "batch";
    bulk.objectId = 77;
    bulk.continuation = 1;
    for (const char* text : {"a", "b", "c"})
        bulk.items.push_back(ping(text));
    requester.send(makeBulk(std::move(bulk)));

    // Name, objectId and continuation keep their defaults here. As the comparison is on encoded
    // bytes, "batch", 77 and 1 from the request must not show up in the answer.
    Bulk expected;
    for (const char* text : {"a", "b", "c"})
        expected.items.push_back(ping(text));
    EXPECT_EQ(requester.answer(1), encode(makeBulk(std::move(expected))).bytes);
    server.close(); // the loop has ended before the observer's record is read
    // Three items give two entries: the observer runs per bulk, first with phase 1 and then with
    // phase 0, not per item.
    EXPECT_EQ(phases, (std::vector<std::string>{"1", "0"}));
}

TEST(DataObjectServer, AChainStopsAfterAFailedItemAndAnswersWhatThatItemLeft)
{
    SocketFolder folder;
    std::vector<std::string> handled;
    Server server;
    server.createAndOpen(serverConfig(folder.address("s")),
                         [&](Core::AnyObject& request, Core::AnyObject& answer)
                         {
                             const std::string text = describe(request);
                             handled.push_back(text);
                             answer = str(("answer-" + text).c_str());
                             // The answer is set before the failure is reported. Item "1" is
                             // handled and the chain goes on; item "2" leaves "answer-2" and
                             // fails, so "3" never reaches the handler and the response carries
                             // "answer-2".
                             return text == "2" ? Result::kFailed : Result::kHandled;
                         });
    Requester requester(folder.address("s"));

    Chain chain;
    for (const char* text : {"1", "2", "3"})
        chain.items.push_back(str(text));
    const Core::AnyObject answer = requester.ask(typed("DTOIPC::Chain", std::move(chain)));

    ASSERT_EQ(describe(answer), "DTOIPC::ChainResponse");
    EXPECT_EQ(describe(as<ChainResponse>(answer).value), "answer-2");
    server.close();
    EXPECT_EQ(handled, (std::vector<std::string>{"1", "2"}));
}

TEST(DataObjectServer, ABindRequestWithoutABindHandlerIsRefused)
{
    SocketFolder folder;
    Server server;
    server.createAndOpen(serverConfig(folder.address("s")));
    Requester requester(folder.address("s"));

    // The request asked to keep id 1; a refusal shows as id 0 with the drop flag set.
    EXPECT_EQ(describeBind(requester.ask(bindRemote(1, false))), "0/drop");
}

// An Escape marks the close pending and wakes the owner; the server goes on serving until
// the owner closes it.
TEST(DataObjectServer, AnEscapeMarksTheClosePendingAndAnswersOnlyWhenConfirmed)
{
    struct Case
    {
        bool confirm;
        std::size_t answers; // before the Ping that follows
    };
    // With confirm, the Escape's own answer takes position 1 and the Ping's comes second. Without
    // it nothing is sent for the Escape, so the Ping's answer is the first.
    for (const Case& escape : {Case{true, 1}, Case{false, 0}})
    {
        SCOPED_TRACE(escape.confirm);
        SocketFolder folder;
        Server server;
        // Dedicated on both sides, because the unconfirmed case sends two messages and expects a
        // single answer.
        server.createAndOpen(serverConfig(folder.address("s"), true));
        Requester requester(folder.address("s"), IPC::kDedicated);
        std::future<bool> waiter = waitingForShutdown(server);

        requester.send(typed("DTOIPC::Escape", Escape{escape.confirm}));
        ASSERT_TRUE(finishes(waiter));
        EXPECT_TRUE(waiter.get());
        EXPECT_TRUE(server.isClosePending());
        EXPECT_TRUE(server.isOpen());

        requester.send(ping("still"));
        if (escape.confirm)
        {
            EXPECT_EQ(requester.answer(1), (Bytes{0x01, 0x04} + "bool" + Bytes{0x01}));
        }
        EXPECT_EQ(as<Ping>(requester.decoded(escape.answers + 1)).response, "still");
        // One more receive pass gives a surplus answer the chance to arrive; the total must stay
        // at 2 or 1.
        EXPECT_EQ(requester.countAfter(50), escape.answers + 1);

        EXPECT_EQ(server.close(), Result::kHandled);
        EXPECT_FALSE(server.isOpen());
        // Closing also clears the pending mark that the Escape set, so the mark does not outlast
        // the open server.
        EXPECT_FALSE(server.isClosePending());
    }
}

TEST(DataObjectServer, AHandlerAskingToCloseHasItsAnswerSentAndTheOwnerCloses)
{
    SocketFolder folder;
    Server server;
    server.createAndOpen(serverConfig(folder.address("s")),
                         [](Core::AnyObject&, Core::AnyObject& answer)
                         {
                             answer = str("bye");
                             // kClose does not discard the answer: "bye" is still sent, and the
                             // server only asks its owner to close.
                             return Result::kClose;
                         });
    Requester requester(folder.address("s"));

    EXPECT_EQ(describe(requester.ask(str("leave"))), "bye");
    // No waiter was registered beforehand, so the close may already be pending when the join
    // starts; it has to return true in either order.
    EXPECT_TRUE(server.joinShutdown(-1));
    EXPECT_TRUE(server.isOpen());
    server.close();
    EXPECT_FALSE(server.isOpen());
    EXPECT_FALSE(server.isLoopRunning(IPC::MessageEndpointGroup::kReceiveLoop));
}

TEST(DataObjectServer, JoinRequestReturnsAfterTheNextHandledRequest)
{
    SocketFolder folder;
    Server server;
    server.createAndOpen(serverConfig(folder.address("s")));
    Requester requester(folder.address("s"));
    std::future<bool> waiter = std::async(std::launch::async, [&] { return server.joinRequest(-1); });
    // Without this wait the Ping could be handled before the join begins, and an unlimited join
    // would then have no further request to wake it.
    ASSERT_TRUE(eventually([&] { return server.context()->requestMonitor().waitingCount() == 1; }));

    requester.send(ping("x"));
    ASSERT_TRUE(finishes(waiter));
    EXPECT_TRUE(waiter.get());
    // The Ping handled above does not count for a later join, which times out after 10 and reports
    // false.
    EXPECT_FALSE(server.joinRequest(10)); // nothing else arrives
}

TEST(DataObjectServer, OpeningOnABoundAddressFailsAndLeavesTheServerClosed)
{
    SocketFolder folder;
    Server first;
    ASSERT_EQ(first.createAndOpen(serverConfig(folder.address("s"))), Result::kHandled);

    Server second;
    second.create(serverConfig(folder.address("s")));
    // create alone gives the server a context, so a thread can already wait on it before open is
    // tried.
    std::future<bool> waiter = waitingForShutdown(second);
    EXPECT_EQ(second.open(), Result::kFailed);
    EXPECT_FALSE(second.isOpen());
    // The failed open has to wake whoever waits for shutdown, or an owner blocked in the join
    // would never learn that the server is not coming up.
    ASSERT_TRUE(finishes(waiter));
    EXPECT_TRUE(waiter.get());
    EXPECT_EQ(second.context()->endpoint(), nullptr);
    EXPECT_FALSE(second.isLoopRunning(IPC::MessageEndpointGroup::kReceiveLoop));

    Requester requester(folder.address("s")); // the first one still serves
    EXPECT_EQ(as<Ping>(requester.ask(ping("first"))).response, "first");
}

TEST(DataObjectServer, HeldRequestsAreAnsweredInArrivalOrderWhenHoldIsCleared)
{
    SocketFolder folder;
    Server server;
    server.createAndOpen(serverConfig(folder.address("s"), true));
    Requester requester(folder.address("s"), IPC::kDedicated);
    // Hold is set before anything is sent, so neither Ping can slip through and be answered at
    // once.
    ASSERT_TRUE(server.setHold(true));

    const std::string large(10000, 'L'); // copied in several pieces
    requester.send(ping("first"));
    requester.send(ping(large.c_str()));
    ASSERT_TRUE(eventually([&] { return server.heldCount() == 2; }));
    EXPECT_EQ(requester.countAfter(50), 0U);

    ASSERT_TRUE(server.setHold(false));
    // The queue is already empty when setHold returns; the requester then finds "first" at
    // position 1 and the large text at position 2.
    EXPECT_EQ(server.heldCount(), 0U);
    EXPECT_EQ(as<Ping>(requester.decoded(1)).response, "first");
    EXPECT_EQ(requester.answer(2), encode(ping(large.c_str())).bytes);
}

TEST(DataObjectServer, HoldIsRefusedOnAReplyServer)
{
    SocketFolder folder;
    Server server;
    server.createAndOpen(serverConfig(folder.address("s")));
    // A server that is not dedicated refuses to hold, and the refusal leaves no trace: the Ping
    // below is answered at once and never queued.
    EXPECT_FALSE(server.setHold(true));
    EXPECT_FALSE(server.isHolding());

    Requester requester(folder.address("s"));
    EXPECT_EQ(as<Ping>(requester.ask(ping("x"))).response, "x");
    EXPECT_EQ(server.heldCount(), 0U);
}

TEST(DataObjectServer, ReceiveOnceServesWithoutALoop)
{
    SocketFolder folder;
    Server server;
    // The last argument turns the receive loop off, so nothing is served until receiveOnce is
    // called.
    server.createAndOpen(serverConfig(folder.address("s"), false, false));
    Requester requester(folder.address("s"));
    requester.send(ping("x"));

    // The requester waits on another thread while this one does the server's receiving. Its send
    // has finished before the task starts, so the two threads do not use it at the same time.
    std::future<Bytes> answer = std::async(std::launch::async, [&] { return requester.answer(1); });
    ASSERT_TRUE(eventually(
        [&]
        {
            EXPECT_EQ(server.receiveOnce(), Result::kHandled);
            // A zero wait only polls the future. If the answer is not there yet, eventually runs
            // another receive pass, and each pass must report kHandled.
            return answer.wait_for(std::chrono::milliseconds(0)) == std::future_status::ready;
        }));
    EXPECT_EQ(answer.get(), encode(ping("x")).bytes);
}

TEST(DataObjectServer, OperationsWithoutAContextFail)
{
    // Neither create nor createAndOpen was called, so there is no context; each operation reports
    // failure instead of blocking or opening something.
    Server server;
    EXPECT_EQ(server.open(), Result::kFailed);
    EXPECT_EQ(server.close(), Result::kFailed);
    EXPECT_EQ(server.receiveOnce(), Result::kFailed);
    EXPECT_FALSE(server.setHold(true));
    EXPECT_FALSE(server.joinShutdown(0));
    EXPECT_FALSE(server.isOpen());
}

} // namespace
} // namespace Quelmarsh::DTOIPC
