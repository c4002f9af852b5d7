/*
 * Drives ClientScanStates against a scripted server and checks three things together: the state it
 * returns, the calls the server recorded and the lines it logged. The helpers build paths, path
 * lists and server answers; a test scripts the answers first, then asks, then compares the
 * recorded calls to tell a cached or table answer from a remote one. The fixture gives each test
 * its own server, client, log and cache, so no state carries over between tests. The last test
 * does without the fixture because it needs a server that goes away.
 */
#include "client/facade/clientscanstates.h"

#include "base/stringobject.h"
#include "client/tests/lostserver.h"
#include "client/tests/scriptedserver.h"
#include "cm/cmstring.h"
#include "framework/filesystem/paths/fnpath.h"
#include "framework/services/testing/linerecorder.h"
#include "framework/streams/fmemorystream.h"
#include "media/model/browsestates.h"
#include "media/model/io/pathstatelistserializer.h"
#include "media/model/listadapter.h"
#include "media/model/pathstate.h"
#include "media/model/pathstateentry.h"
#include "media/model/tests/fakenativefiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace Quelmarsh::Obrinet
{
namespace ClientScanStatesTest
{
namespace
{

using namespace QmMedia;

// Passed as folder(text)->asInterface(), the temporary pointer keeps the path alive until the end
// of the full expression, which covers the call it is an argument of.
IPtr<FNPath> folder(const std::string& text)
{
    return owned(FNPath::newFolderFromUtf8(text));
}

// Keeps the order of the texts and any duplicates; no texts give an empty list, not a null one.
IPtr<ListAdapter<IPath>> pathList(const std::vector<std::string>& texts)
{
    auto list = owned(new ListAdapter<IPath>);
    for (const std::string& text : texts)
        list->addItem(folder(text)->asInterface());
    return list;
}

// A single-path answer carries its state in the flags field, while listAnswer puts its text in
// results.raw.
Zentrome::ResultArgs stateAnswer(int64 flags)
{
    Zentrome::ResultArgs answer;
    answer.flags = flags;
    return answer;
}

// A getScanStateList answer: the path-state list in its XML form.
Zentrome::ResultArgs listAnswer(const std::vector<std::pair<std::string, int32>>& states)
{
    auto list = owned(new ListAdapter<IPathState>);
    for (const auto& [text, state] : states)
    {
        // The state may have kPartiallyExcludedFlag or-ed in, so one integer carries both the
        // state and the flag.
        auto entry = owned<IPathState>(new MediaIO::PathStateEntry(state, folder(text)->asInterface()));
        list->addItem(entry);
    }
    auto serializer = owned(new MediaIO::PathStateListSerializer);
    auto text = owned(new StringObject);
    // A failed EXPECT does not stop the helper; it marks the test as failed and the answer is
    // still built from whatever the text holds.
    EXPECT_EQ(serializer->toXml(list, text), kResultOk);
    Zentrome::ResultArgs answer;
    answer.results.raw = text->getText8();
    return answer;
}

// A scan-state table as the server sends it: its path states as a binary object archive.
std::vector<int8> tableBytes(const std::vector<std::pair<std::string, int32>>& states)
{
    CmOrderedArray table;
    // The entries are added with plain new and not deleted here, so the table has to own them.
    table.setOwnership(CmContainer::kOwned);
    for (const auto& [text, state] : states)
        table.add(new MediaService::PathState(folder(text)->asInterface(), state));
    IPtr<FMemoryStream> stream = owned(MediaService::PathState::saveCollection(&table));
    const auto* bytes = reinterpret_cast<const int8*>(stream->getData());
    // Copies the bytes out, because the stream that holds them is released when the function
    // returns.
    return std::vector<int8>(bytes, bytes + stream->getSize());
}

std::vector<std::string> callsNamed(Zentrome::Testing::RecordingBackend& backend, const std::string& name)
{
    std::vector<std::string> found;
    // The opening bracket is part of the prefix, so asking for "getScanState" does not also match
    // calls to "getScanStateList".
    for (const std::string& call : backend.calls.list())
        if (call.starts_with(name + "(")) found.push_back(call);
    return found;
}

// The scan-state questions the server was asked, of every kind.
size_t scanStateCalls(Zentrome::Testing::RecordingBackend& backend)
{
    return callsNamed(backend, "getScanState").size() + callsNamed(backend, "getScanStateList").size();
}

// The order of the members matters: the log is declared before the states that hold its address,
// so it is built first and destroyed after them, and the same goes for the server and the client.
class ClientScanStatesTest : public testing::Test
{
protected:
    // Builds the text the backend records for a call: the name, then in brackets the connection's
    // object id, a comma and the argument.
    std::string call(const std::string& name, const std::string& argument)
    {
        return name + "(" + std::to_string(client->connection()->objectId()) + "," + argument + ")";
    }
    int32 stateOf(const std::string& text, bool* flag = nullptr)
    {
        return states->getScanState(folder(text)->asInterface(), flag);
    }
    // Matches a whole line, including its newline. Fetched lines are kept in a member, so a check
    // can still find a line that an earlier check took from the log. It therefore proves that a
    // line was written at some time, not when or how often.
    bool logged(const std::string& line)
    {
        for (std::string& text : log.takeTexts())
            lines.push_back(std::move(text));
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }

    Testing::ScriptedServer server;
    IPtr<Client> client = server.connect();
    Quelmarsh::Testing::LineRecorder log;
    IPtr<ClientScanStates> states = owned(new ClientScanStates(client, &log));
    std::vector<std::string> lines;
};

// One row of the combination table: the answers to script and the result expected from them.
struct CombinationCase
{
    std::vector<int32> states; // as the server answers each path; 7 reads as kError
    int32 combined;
    bool partiallyExcluded;
};

// Each path's state comes from its own single-path answer (the list answer here names
// none of them); the combination follows the table.
TEST_F(ClientScanStatesTest, CombinesTheStatesOfAList)
{
    // State 4 drops out when another state is present and only raises the flag: {4, 2} gives 2
    // with true, while {4} alone stays 4 with false. State 1 wins over 0 and 4, a mix such as {0,
    // 2} gives 3, and so do an error and an empty list.
    const CombinationCase cases[] = {
        {{2, 2}, 2, false}, {{0, 0}, 0, false}, {{0, 2}, 3, false}, {{4}, 4, false},       {{4, 2}, 2, true},
        {{1, 0}, 1, false}, {{1, 4}, 1, true},  {{7}, 3, false},    {{3, 0, 2}, 3, false}, {{}, 3, false},
    };
    // Runs on across the cases so that no path repeats: the first case uses Case0 and Case1, the
    // second Case2 and Case3. A repeated path would be answered from the cache and leave its
    // scripted answer unused.
    int round = 0;
    for (const CombinationCase& sample : cases)
    {
        std::vector<std::string> texts;
        std::vector<Zentrome::ResultArgs> answers;
        for (int32 state : sample.states)
        {
            texts.push_back("/Vol/Case" + std::to_string(round++));
            answers.push_back(stateAnswer(state));
        }
        server.backend().script("getScanStateList", {Zentrome::ResultArgs{}});
        server.backend().script("getScanState", answers);
        auto paths = pathList(texts);
        // Starts as the opposite of the expected value, so a flag that is never written fails the
        // check.
        bool flag = !sample.partiallyExcluded;
        EXPECT_EQ(sample.combined, states->getCombinedScanState(paths, &flag))
            << ::testing::PrintToString(sample.states);
        EXPECT_EQ(sample.partiallyExcluded, flag) << ::testing::PrintToString(sample.states);
        // Nothing left over means that each path of the case used up its own scripted answer.
        EXPECT_EQ(0u, server.backend().scriptedLeft("getScanState"));
    }
}

TEST_F(ClientScanStatesTest, StatisticsOfAnEmptyAndOfAnExcludedList)
{
    const ScanStateStat empty = states->getScanStateStat(pathList({}));
    EXPECT_EQ(1, empty.valid);
    EXPECT_EQ(-1, empty.state);
    EXPECT_FALSE(empty.hasPaths);
    EXPECT_FALSE(empty.partiallyExcluded);
    EXPECT_FALSE(empty.excluded);
    // A null list is accepted and counts as valid, like an empty one.
    EXPECT_EQ(1, states->getScanStateStat(nullptr).valid);
    // Has to come before the next part, which does ask the server.
    EXPECT_EQ(0u, scanStateCalls(server.backend()));

    server.backend().script("getScanStateList", {listAnswer({{"/Vol/Out", kExcluded}})});
    const ScanStateStat excluded = states->getScanStateStat(pathList({"/Vol/Out"}));
    EXPECT_EQ(1, excluded.valid);
    EXPECT_EQ(kExcluded, excluded.state);
    EXPECT_TRUE(excluded.hasPaths);
    // With every path excluded the list is excluded as a whole, not partially; the two flags
    // differ here.
    EXPECT_FALSE(excluded.partiallyExcluded);
    EXPECT_TRUE(excluded.excluded);
}

// A state the interface does not know is an error, cached like any other.
TEST_F(ClientScanStatesTest, AnUnknownServerStateIsCachedAsAnError)
{
    server.backend().script("getScanState", {stateAnswer(7)});
    bool flag = true;
    EXPECT_EQ(kError, stateOf("/Vol/A", &flag));
    EXPECT_FALSE(flag);
    EXPECT_TRUE(logged("ClientScanStates::getScanState [/Vol/A] -> kError PUT CACHE\n"));
    // Only one answer was scripted, so this second question has to be met by the cache; the call
    // list below confirms it.
    EXPECT_EQ(kError, stateOf("/Vol/A"));
    EXPECT_EQ(std::vector<std::string>{call("getScanState", "/Vol/A")},
              callsNamed(server.backend(), "getScanState"));
}

// The second thread's miss waits for the first one's call and takes its cached answer.
TEST_F(ClientScanStatesTest, TwoThreadsMissingOnePathMakeOneCall)
{
    std::mutex mutex;
    std::condition_variable changed;
    bool asked = false, release = false;
    // Holds the first call open inside the server: it reports that the question arrived, then
    // waits for the release. Waiting gives up the mutex, which lets the test thread see the report
    // and later set the release. The time limit keeps a failing run from hanging.
    server.backend().beforeAnswer = [&](const std::string&)
    {
        std::unique_lock guard(mutex);
        asked = true;
        changed.notify_all();
        changed.wait_for(guard, std::chrono::seconds(30), [&] { return release; });
    };
    server.backend().script("getScanState", {stateAnswer(kCompletelyScanned)});

    // Starts at a value the test does not expect, so a thread that stored nothing is noticed.
    int32 first = -2, second = -2;
    std::thread one([&] { first = stateOf("/Vol/Shared"); });
    {
        std::unique_lock guard(mutex);
        ASSERT_TRUE(changed.wait_for(guard, std::chrono::seconds(30), [&] { return asked; }));
    }
    std::thread two([&] { second = stateOf("/Vol/Shared"); });
    // Nothing signals that the second thread is blocked, hence the pause. If it is slower than
    // that, it finds the cached answer instead, and the expectations below still hold.
    std::this_thread::sleep_for(std::chrono::milliseconds(100)); // lets the second miss meet the lock
    {
        // The release is set under the mutex the waiting handler uses for its check, so the
        // wake-up cannot fall between its check and its wait.
        std::lock_guard guard(mutex);
        release = true;
    }
    changed.notify_all();
    one.join();
    two.join();
    EXPECT_EQ(kCompletelyScanned, first);
    EXPECT_EQ(kCompletelyScanned, second);
    EXPECT_EQ(1u, callsNamed(server.backend(), "getScanState").size());
}

// Only the uncached paths go to the server, in one call; the answer fills the cache with
// the partially-excluded flag of bit 8, so nothing is asked one by one.
TEST_F(ClientScanStatesTest, AListAsksForItsUncachedPathsInOneCall)
{
    // Puts /Vol/B into the cache through a single-path question, so the list below has one known
    // path and two unknown ones.
    server.backend().script("getScanState", {stateAnswer(kCompletelyScanned)});
    EXPECT_EQ(kCompletelyScanned, stateOf("/Vol/B"));
    server.backend().script("getScanStateList",
                            {listAnswer({{"/Vol/A", kNotScanned | kPartiallyExcludedFlag}, {"/Vol/C", 2}})});

    bool flag = false;
    // The states are kNotScanned for A and 2 for both B and C, a mix that combines to partially
    // scanned; the flag comes from A alone.
    EXPECT_EQ(kPartiallyScanned,
              states->getCombinedScanState(pathList({"/Vol/A", "/Vol/B", "/Vol/C"}), &flag));
    EXPECT_TRUE(flag);
    EXPECT_EQ(std::vector<std::string>{call("getScanStateList", "1/Vol/A|1/Vol/C")},
              callsNamed(server.backend(), "getScanStateList"));
    // The one call is the earlier question for /Vol/B; the list added none.
    EXPECT_EQ(1u, callsNamed(server.backend(), "getScanState").size());
    // The counters differ by pass: the first goes over all three paths of the list, the later one
    // over the two entries of the answer.
    EXPECT_TRUE(logged("ClientScanStates::_doGetScanStateList 1/3 [/Vol/A] -> REQUEST\n"));
    EXPECT_TRUE(logged("ClientScanStates::_doGetScanStateList 2/3 [/Vol/B] -> kCompletelyScanned\n"));
    EXPECT_TRUE(logged("ClientScanStates::_doGetScanStateList 1/2 [/Vol/A] -> kNotScanned "
                       "kPartiallyExcludedFlag PUT CACHE\n"));

    // The flag is cached along with the state, so a single-path question returns both without a
    // call.
    EXPECT_EQ(kNotScanned, stateOf("/Vol/A", &flag));
    EXPECT_TRUE(flag);

    // Cleared, the cache asks again.
    states->clearCache();
    EXPECT_TRUE(logged("ClientScanStates::clearCache\n"));
    server.backend().script("getScanState", {stateAnswer(kScanning)});
    EXPECT_EQ(kScanning, stateOf("/Vol/A"));
    // Two calls in all: /Vol/B at the start and /Vol/A after the clearing. The question for /Vol/A
    // before the clearing made none.
    EXPECT_EQ(2u, callsNamed(server.backend(), "getScanState").size());
}

// Once a table is loaded, single paths are answered from it without a remote call: an
// uncovered path and anything below an excluded folder as excluded, "/" from the
// browsable top-level folders.
TEST_F(ClientScanStatesTest, ATableAnswersWithoutTheServer)
{
    QmMedia::Testing::FakeNativeFiles files;
    // Describes a disk whose root holds two folders, for the "/" question. It is filled in before
    // the scope and the browse states are made from it.
    files.volumes = {{"/", 2}};
    files.folders = {"/Apps", "/Home"};
    files.listing["/"] = {{"/Apps", kPathFolder}, {"/Home", kPathFolder}};
    QmMedia::Testing::ScopedNativeFiles scope(files);
    auto browse = owned(new MediaService::BrowseStates);
    states->initialize(browse);

    ASSERT_TRUE(
        states->loadSnapshot(tableBytes({{"/Apps", kCompletelyScanned},
                                         {"/Home", kExcluded},
                                         {"/Vol/Lib", kCompletelyScanned},
                                         {"/Vol/Lib/Out", kExcluded},
                                         {"/Vol/Part", kPartiallyScanned | kPartiallyExcludedFlag}})));
    ASSERT_TRUE(states->hasSnapshot());

    // The nearest covering entry decides: /Vol/Lib/Sub/Deeper takes 2 from /Vol/Lib, while
    // /Vol/Lib/Out/Sub takes 4 from the closer /Vol/Lib/Out. /Elsewhere has no entry above it and
    // gives 4. /Vol/Part gives a plain 3, with its flag bit split off.
    const std::pair<std::string, int32> cases[] = {
        {"/Vol/Lib", 2},         {"/Vol/Lib/Sub/Deeper", 2}, {"/Vol/Lib/Out", 4},
        {"/Vol/Lib/Out/Sub", 4}, {"/Elsewhere", 4},          {"/Vol/Part", 3},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(expected, stateOf(text)) << text;
    bool flag = false;
    EXPECT_EQ(kPartiallyScanned, stateOf("/Vol/Part", &flag));
    EXPECT_TRUE(flag);
    // /Apps is completely scanned and /Home excluded, so "/" combines like {4, 2} in the table of
    // cases: state 2 with the flag set.
    EXPECT_EQ(kCompletelyScanned, stateOf("/", &flag)) << "the top-level folders /Apps and /Home";
    EXPECT_TRUE(flag);
    EXPECT_EQ(kCompletelyScanned, states->getCombinedScanState(pathList({"/", "/Vol/Lib"}), &flag));
    // Covers the list question too: with a table loaded, neither kind of call was made.
    EXPECT_EQ(0u, scanStateCalls(server.backend()));
}

// Bytes that are no table, or a table of other objects, leave the table empty, and
// single paths are asked for again.
TEST_F(ClientScanStatesTest, BytesThatDoNotRestoreLeaveNoTable)
{
    // A good table is loaded first, so the failures below also show that a failed load drops the
    // table already there.
    ASSERT_TRUE(states->loadSnapshot(tableBytes({{"/Vol/Lib", kCompletelyScanned}})));
    EXPECT_FALSE(states->loadSnapshot({1, 2, 3}));
    EXPECT_FALSE(states->hasSnapshot());
    EXPECT_FALSE(states->loadSnapshot({}));

    // A well-formed archive written the same way as a real table, but holding a string object, so
    // the kind of object is what makes it fail.
    CmOrderedArray strange;
    strange.setOwnership(CmContainer::kOwned);
    strange.add(new CmString("/Vol/Lib"));
    IPtr<FMemoryStream> stream = owned(MediaService::PathState::saveCollection(&strange));
    const auto* bytes = reinterpret_cast<const int8*>(stream->getData());
    EXPECT_FALSE(states->loadSnapshot(std::vector<int8>(bytes, bytes + stream->getSize())));
    EXPECT_FALSE(states->hasSnapshot());

    // The dropped table had /Vol/Lib as completely scanned; a different scripted state shows that
    // the answer comes from the server.
    server.backend().script("getScanState", {stateAnswer(kScanning)});
    EXPECT_EQ(kScanning, stateOf("/Vol/Lib"));
    EXPECT_EQ(1u, callsNamed(server.backend(), "getScanState").size());
}

// A server lost during the wait: a single path answers kError and is not cached, a list
// fetch changes nothing.
TEST(ClientScanStatesLostServer, AnswersErrorsAndCachesNothing)
{
    Testing::LostServer lost;
    // The client has to be connected at the start, otherwise the questions below would not test a
    // loss during the wait.
    ASSERT_TRUE(lost.client->isConnected());
    Quelmarsh::Testing::LineRecorder log;
    IPtr<ClientScanStates> states = owned(new ClientScanStates(lost.client, &log));
    bool flag = true;
    EXPECT_EQ(kError, states->getScanState(folder("/Vol/A")->asInterface(), &flag));
    EXPECT_FALSE(flag);
    // Two failed paths combine to partially scanned, not to an error, just as the lone error does
    // in the table of cases.
    EXPECT_EQ(kPartiallyScanned, states->getCombinedScanState(pathList({"/Vol/A", "/Vol/B"}), &flag));
    EXPECT_FALSE(flag);
    for (const std::string& line : log.takeTexts())
        EXPECT_EQ(std::string::npos, line.find("PUT CACHE")) << line;
    states = nullptr;

    // A client that was never connected also gives kError, here with neither a log nor a flag to
    // write to.
    IPtr<ClientScanStates> unconnected = owned(new ClientScanStates(owned(new Client()), nullptr));
    EXPECT_EQ(kError, unconnected->getScanState(folder("/Vol/A")->asInterface(), nullptr));
}

} // namespace
} // namespace ClientScanStatesTest
} // namespace Quelmarsh::Obrinet
