/*
 * Fills client content records through their public calls, runs them with process() and compares
 * what the handlers wrote down. A record becomes ready once both the start and the end of content
 * initialisation were signalled; checkAndSetProcess, or clientsToProcess for the shared map, then
 * claims it once. A single import after a finished run makes it ready again, for the archive lists
 * alone. Tests that go through forClient share one static map of clients and compare its whole
 * content, so they need a process in which no other client was used before.
 */
#include "server/clientcontentsetup.h"

#include "framework/filesystem/paths/fnpath.h"
#include "media/model/pattributes.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace Quelmarsh::Zentrome
{
namespace
{

using Record = ClientContentSetup::Record;

// Built without a client id, so forClient cannot reach it and tests using it share nothing. owned
// takes over the first reference, and the record goes with its last holder.
Record newRecord()
{
    return owned(new ClientContentSetup);
}

// Only the guid and the library path are filled: "G1" gives the path "/Library/G1". The tests tell
// imports apart by the guid.
ContentArchive archiveNamed(const char* guid)
{
    ContentArchive archive;
    archive.guid.raw = guid;
    archive.libraryPath.raw = std::string("/Library/") + guid;
    return archive;
}

// Handlers that write one line per handed item, "kind:text".
struct Replay
{
    std::vector<std::string> lines;

    ClientContentSetup::Handlers handlers()
    {
        // Captures this, so the Replay must outlive the handlers it gave out. The copies of note
        // held by the handlers all write to the same lines.
        auto note = [this](std::string line)
        {
            lines.push_back(std::move(line));
            return true;
        };
        // The entries go by position. The archive and the removed handler take the same type, so
        // swapping them would still compile and only the prefix of the written line would show it.
        return {
            [note](const GroupDefine& e) { return note("group:" + e.groupId + "=" + e.groupName); },
            [note](const TagGrouping& e) { return note("tag:" + e.groupId + "=" + e.attrId); },
            [note](const AttributeRegistration& e) { return note("attribute:" + e.attrId); },
            [note](const ArchiveFiles& e) { return note("archive:" + e.uri.raw); },
            [note](const ArchiveFiles& e) { return note("removed:" + e.uri.raw); },
            [note](const ContentArchiveImp& e) { return note(std::string("content:") + e.view().guid); },
            [note](const FactoryScan& e)
            { return note("scan:" + e.uri.raw + "/" + std::to_string(e.flags)); },
        };
    }

    std::vector<std::string> run(ClientContentSetup& record)
    {
        // Emptied first, so the result is that of one run even when a Replay is used again.
        lines.clear();
        record.process(handlers());
        return lines;
    }
};

// Keeps the order of iteration, so comparing with a list checks the order as well as the ids.
std::vector<uint64> idsOf(const ClientContentSetup::ClientRecords& records)
{
    std::vector<uint64> ids;
    for (const auto& entry : records)
        ids.push_back(entry.first);
    return ids;
}

// A record with one entry of every kind, the group defined twice.
void fill(ClientContentSetup& record)
{
    record.defineGroup("g", "Group");
    record.defineGroup("g", "Group");
    record.groupTag("g", "Tempo");
    record.registerAttributeList(
        {RawAttributeRecord{EncodedString("A1"), EncodedString("One"), {}, 1, 2, 0}});
    record.registerArchive(EncodedString("/a.qyx"));
    record.remove(EncodedString("/b.qyx"), true);
    record.remove(EncodedString("/c.qyx"), false);
    record.importMetaDataList({archiveNamed("G1")});
    record.includeList({IncludeArgs{EncodedString("/Factory"), 8}});
}

TEST(ClientContentSetupTest, InitCallsInEitherOrderMakeTheClientReadyOnceAndTheMapClaimsItOnce)
{
    Record record = ClientContentSetup::forClient(1001);
    // Client 1002 gets the start without the end, so it must not show up in any of the lists of
    // ready clients below.
    ClientContentSetup::forClient(1002)->onContentInitStart();
    record->onContentInitEnd();
    EXPECT_TRUE(ClientContentSetup::clientsToProcess().empty());

    record->onContentInitStart();
    // Asking is also claiming: the call that returns 1001 takes it, and the next one comes back
    // empty.
    EXPECT_EQ(idsOf(ClientContentSetup::clientsToProcess()), std::vector<uint64>{1001});
    EXPECT_TRUE(ClientContentSetup::clientsToProcess().empty());
    // The temporary Replay lives until the end of this statement, long enough for handlers that
    // point back to it. The finished run does not make the record ready again.
    Replay().run(*record);
    EXPECT_TRUE(ClientContentSetup::clientsToProcess().empty());

    EXPECT_EQ(ClientContentSetup::clientIds(), (std::vector<uint64>{1001, 1002}));
    EXPECT_EQ(idsOf(ClientContentSetup::allClients()), (std::vector<uint64>{1001, 1002}));
    ClientContentSetup::dropClient(1001);
    // An id that was never used is ignored, and neither this call nor hasClient creates a record
    // for it, as forClient would.
    ClientContentSetup::dropClient(4711);
    EXPECT_FALSE(ClientContentSetup::hasClient(1001));
    EXPECT_FALSE(ClientContentSetup::hasClient(4711));
    EXPECT_TRUE(ClientContentSetup::hasClient(1002));
    // The dropped record lives on with its holder.
    record->defineGroup("late", "Late");
}

TEST(ClientContentSetupTest, EveryRunHandsEveryRecordInTheFixedOrder)
{
    Record record = newRecord();
    fill(*record);
    // Both definitions of the group come back, so duplicates are not merged. "/c.qyx" is absent
    // because its remove was called with false.
    const std::vector<std::string> expected = {
        "group:g=Group",  "group:g=Group",  "tag:g=Tempo", "attribute:A1",
        "archive:/a.qyx", "removed:/b.qyx", "content:G1",  "scan:/Factory/8",
    };
    Replay replay;
    EXPECT_EQ(replay.run(*record), expected);
    // The same result again: a run reads the lists and does not use them up.
    EXPECT_EQ(replay.run(*record), expected);
}

TEST(ClientContentSetupTest, AnImportAfterAFinishedRunReArmsForTheArchiveListsAlone)
{
    Record record = newRecord();
    fill(*record);
    record->onContentInitStart();
    record->onContentInitEnd();
    ASSERT_TRUE(record->checkAndSetProcess());
    Replay replay;
    replay.run(*record);

    // The list form records its archive but does not arm the record. G2 therefore waits until the
    // single import of G3 arms it, and both appear in the run below.
    record->importMetaDataList({archiveNamed("G2")});
    EXPECT_FALSE(record->checkAndSetProcess());
    EXPECT_FALSE(record->isMetaDataOnly());

    record->importMetaData(archiveNamed("G3"));
    EXPECT_TRUE(record->isMetaDataOnly());
    ASSERT_TRUE(record->checkAndSetProcess());
    // Groups, tags, attributes and scans are left out of this run. The archive lists come in full,
    // including the entries the first run already handed over.
    EXPECT_EQ(replay.run(*record), (std::vector<std::string>{"archive:/a.qyx", "removed:/b.qyx", "content:G1",
                                                             "content:G2", "content:G3"}));
    // The run ends the metadata-only state, and without a new import there is nothing left to
    // claim.
    EXPECT_FALSE(record->isMetaDataOnly());
    EXPECT_FALSE(record->checkAndSetProcess());
}

TEST(ClientContentSetupTest, AnImportBeforeAnyRunOnlyRecords)
{
    Record record = newRecord();
    record->onContentInitStart();
    record->importMetaData(archiveNamed("G1"));
    EXPECT_FALSE(record->isMetaDataOnly());
    record->onContentInitEnd();
    ASSERT_TRUE(record->checkAndSetProcess());
    record->importMetaData(archiveNamed("G2")); // claimed, the run not begun
    Replay replay;
    EXPECT_EQ(replay.run(*record), (std::vector<std::string>{"content:G1", "content:G2"}));
    // The run may have been past its archives: it re-arms instead of finishing.
    EXPECT_TRUE(record->isMetaDataOnly());
    EXPECT_TRUE(record->checkAndSetProcess());
}

// An import that waits while a handler runs must reach a later run, however the
// import and the end of the run meet.
TEST(ClientContentSetupTest, AnImportThatArrivesWhileAHandlerRunsIsHandedOverByTheNextRun)
{
    for (int round = 0; round < 25; ++round)
    {
        Record record = newRecord();
        // The handler below is called once for this group. Without it the importer would never
        // start and join() would throw; with a second group a running thread would be assigned
        // over, which ends the program.
        record->defineGroup("g", "Group");
        record->onContentInitStart();
        record->onContentInitEnd();
        ASSERT_TRUE(record->checkAndSetProcess());

        std::atomic<bool> importing{false};
        std::thread importer;
        Replay first;
        ClientContentSetup::Handlers handlers = first.handlers();
        // Replaced after handlers() filled the set, so the other kinds still write to first. Its
        // lines are not checked, because whether this run already hands over "late" depends on
        // timing.
        handlers.onGroupDefine = [&](const GroupDefine&)
        {
            importer = std::thread(
                [&]
                {
                    // Set before the import, not after it. The import may have to wait for the run
                    // to end, and a handler waiting for the import to finish would then block
                    // both.
                    importing = true;
                    record->importMetaData(archiveNamed("late"));
                });
            while (!importing)
                std::this_thread::yield();
            return true;
        };
        record->process(handlers);
        // The import has to be complete before the claim below, and the thread must be joined
        // before it is destroyed.
        importer.join();

        ASSERT_TRUE(record->checkAndSetProcess()) << "round " << round;
        Replay next;
        EXPECT_EQ(next.run(*record), std::vector<std::string>{"content:late"}) << "round " << round;
    }
}

TEST(ClientContentSetupTest, RemoveTakesTheUriOutOfTheLibraryPathsAndRecordsItOnlyWhenAsked)
{
    Record record = newRecord();
    record->remove(EncodedString("/Lib/B"), true);
    // Removing from a record without a path list records the uri but creates no list.
    EXPECT_FALSE(record->clientInfo().paths());

    ClientContentSetup::ClientInfo info;
    info.name = String("Host");
    info.setPaths(owned(new ClientContentSetup::PathList));
    // "/Lib/B" is there twice and "/Lib/b" once. Removing "/Lib/B" has to take both equal entries
    // and leave the one that differs in case.
    for (const char* text : {"/Lib/A", "/Lib/B", "/Lib/b", "/Lib/C", "/Lib/B"})
    {
        IPtr<FNPath> path = owned(FNPath::newFromUtf8(text));
        info.addPath(path->asInterface());
    }
    record->setClientInfo(info);
    record->remove(EncodedString("/Lib/B"), false);

    ClientContentSetup::ClientInfo after = record->clientInfo();
    EXPECT_STREQ(after.name.text8(), "Host");
    IPtr<ClientContentSetup::PathList> paths = after.paths();
    ASSERT_TRUE(paths);
    std::vector<std::string> texts;
    for (int32 i = 0; i < paths->size(); ++i)
    {
        char16 buffer[IPath::kPathBufferUnits] = {};
        paths->at(i)->getFullText(buffer);
        String text(buffer);
        texts.emplace_back(text.text8());
    }
    EXPECT_EQ(texts, (std::vector<std::string>{"/Lib/A", "/Lib/b", "/Lib/C"}));
    // The ClientInfo given earlier still has its own list of five.
    EXPECT_EQ(info.paths()->size(), 5);

    Replay replay;
    // Only the first remove, called with true, left an entry. The second changed the paths alone.
    EXPECT_EQ(replay.run(*record), std::vector<std::string>{"removed:/Lib/B"});
}

TEST(ClientContentSetupTest, UserAttributeNotesFollowTheEndOfInitialisationAndSkipTheClientsOwn)
{
    const RawAttributeRecord mood{EncodedString("UserMood"), EncodedString("Mood"), {}, 0, 2, 0};
    const RawAttributeRecord colour{EncodedString("UserColour"), EncodedString("Colour"), {}, 0, 2, 0};
    const RawAttributeRecord own{EncodedString("HostOwn"), EncodedString("Own"), {}, 1, 2, 0};
    Record record = newRecord();
    // Makes HostOwn the client's own attribute, which the notes below must refuse even after the
    // end of initialisation.
    record->registerAttribute("HostOwn", "Own", 1, 2, 0);

    EXPECT_FALSE(record->noteUserAttributeAdded(mood));
    EXPECT_FALSE(record->noteUserAttributeChanged(colour));
    // Answers false like the two calls above and leaves the stored colour in place: adding it
    // later is still refused as a duplicate.
    EXPECT_FALSE(record->noteUserAttributeRemoved(colour));
    record->onContentInitEnd();

    // The calls run while the array is built, row by row, and each depends on the rows before it.
    // Moving a row changes the answers: mood is added, refused, removed, found absent, then added
    // again.
    struct Case
    {
        const char* what;
        bool answer;
        bool got;
    } cases[] = {
        {"added before the end stored nothing", true, record->noteUserAttributeAdded(mood)},
        {"added twice", false, record->noteUserAttributeAdded(mood)},
        {"changed before the end stored it", false, record->noteUserAttributeAdded(colour)},
        {"changed after the end", true, record->noteUserAttributeChanged(colour)},
        {"own added", false, record->noteUserAttributeAdded(own)},
        {"own changed", false, record->noteUserAttributeChanged(own)},
        {"own removed", false, record->noteUserAttributeRemoved(own)},
        {"removed, stored", true, record->noteUserAttributeRemoved(mood)},
        {"removed, absent", false, record->noteUserAttributeRemoved(mood)},
        {"added after removal", true, record->noteUserAttributeAdded(mood)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.got, c.answer) << c.what;
}

TEST(ClientContentSetupTest, ConcurrentFirstUsesOfOneIdMakeOneRecord)
{
    constexpr int kThreads = 8;
    // Each thread writes only its own element, so the vector needs no lock. It must have its full
    // size before the threads start.
    std::vector<ClientContentSetup*> seen(kThreads);
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i)
        threads.emplace_back(
            [&, i]
            {
                // Holds the threads back until all are started, so that their first uses of the id
                // are likely to meet.
                while (!go)
                    std::this_thread::yield();
                seen[i] = ClientContentSetup::forClient(2001).get();
            });
    go = true;
    for (std::thread& thread : threads)
        thread.join();
    for (ClientContentSetup* record : seen)
        EXPECT_EQ(record, seen[0]);
    EXPECT_EQ(ClientContentSetup::clientIds(), std::vector<uint64>{2001});
}

TEST(ClientContentSetupTest, ClientAttributesAreACopy)
{
    Record record = newRecord();
    EXPECT_FALSE(record->clientAttributes());
    IPtr<QmMedia::PAttributes> given = owned(new QmMedia::PAttributes);
    given->set("VH_CLIENT_NAME", FVariant("Host"), 0);
    record->setClientAttributes(given);
    // Changes the caller's set after it was handed over. The record must still answer "Host", so
    // it may not keep a reference to this object.
    given->set("VH_CLIENT_NAME", FVariant("Changed"), 0);

    IPtr<QmMedia::PAttributes> kept = record->clientAttributes();
    ASSERT_TRUE(kept);
    EXPECT_NE(kept.get(), given.get());
    FVariant value;
    ASSERT_EQ(kept->get("VH_CLIENT_NAME", value), kResultOk);
    EXPECT_STREQ(value.getString8(), "Host");
}

} // namespace
} // namespace Quelmarsh::Zentrome
