/*
 * Covers the facade's media operations apart from scans: path edits, partitions, single lookups,
 * collections of attribute values and the commit queue. Most tests script the backend's answers,
 * call the facade and then compare the return value with the journal of calls that reached the
 * server. That journal also proves the opposite, that local operations, refused paths and calls
 * made after terminate send nothing. Where log text is checked, the facade is terminated and
 * released first and the log is read last.
 */
#include "client/tests/facadeworld.h"
#include "client/tests/varnmediareceiver.h"
#include "framework/filesystem/paths/fnpath.h"
#include "media/model/io/binarystoragestream.h"
#include "media/model/io/collectedvalues.h"
#include "media/model/io/mediummemorystream.h"
#include "media/model/io/variantlistserializer.h"
#include "media/model/listadapter.h"
#include "media/model/pattributes.h"
#include "media/model/proxymedium.h"
#include "media/model/scanrequest.h"
#include "remote/flags.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>
#include <regex>

namespace Quelmarsh::Obrinet
{
namespace VarnMediaTest
{
namespace
{

using Clock = std::chrono::steady_clock;
using VarnMediaOnUserAddress = Testing::FacadeWorld;
using Testing::AnswerGate;
using Testing::answerWith;
using Testing::mediaBytes;
using Testing::pathOf;

IPtr<QmMedia::ListAdapter<IPath>> listOf(std::initializer_list<IPath*> paths)
{
    auto list = owned(new QmMedia::ListAdapter<IPath>);
    for (IPath* path : paths)
        list->addItem(path);
    return list;
}

// The binary form of the text values a collection of "Genre" found.
Structures::Int8List genreValueBytes(std::set<std::string> texts)
{
    // The texts are a std::set, so duplicates fall together and the values come out sorted, "Bass"
    // before "Pad", whatever order the caller wrote them in.
    MediaIO::CollectedValues values;
    values.type = QmMedia::kAttributeText;
    values.texts = std::make_unique<std::set<std::string>>(std::move(texts));
    auto set = owned(new QmMedia::PAttributes);
    // The true gives the variant ownership of the packed stream, so nothing here releases it.
    set->set("RawVariants",
             FVariant(static_cast<QmMedia::IStreamable*>(MediaIO::packCollectedValues(values)), true), 0);
    set->set("RawAttrId", FVariant("Genre"), 0);
    set->set("RawAttrType", FVariant(int64(QmMedia::kAttributeText)), 0);
    Structures::Int8List bytes;
    // The serializer writes through a stream laid over bytes, which is why bytes can be returned
    // directly afterwards.
    owned(new MediaIO::VariantListSerializer)
        ->writeBinary(set.get(), owned(MediaIO::BinaryStorageStream::create(bytes)).get());
    return bytes;
}

TEST_F(VarnMediaOnUserAddress, PathEditsPartitionsAndCollectionsSendTheirFlagWords)
{
    IPtr<Varn> facade = create();
    facade->onContentInitEnd();
    // Waiting here puts this call first in the journal, where the expected list starts.
    ASSERT_TRUE(waitForCall("onContentInitEnd()"));
    IPtr<IPath> folder = pathOf(u"/media/a");
    IPtr<IPath> file = pathOf(u"/media/b.wav", kPathFile);
    // The booleans become bits of one word. For include they count up from bit 0 in argument
    // order: true, false, true, false, false, true gives 1 + 4 + 32 = 37. An exclude travels as a
    // remove with bit 2 set: 4 when both arguments are false, and 4 + 8 + 16 = 28 when both are
    // true. A remove with both true gives 1 + 2 + 16 = 19.
    const struct
    {
        std::function<void()> call;
        std::string sent;
    } cases[] = {
        {[&] { facade->include(folder.get(), true, false, true, false, false, true); },
         "include(/media/a,37)"},
        {[&] { facade->remove(folder.get(), true, true); }, "remove(/media/a,19)"},
        {[&] { facade->exclude(folder.get(), true, true); }, "remove(/media/a,28)"},
        {[&] { facade->exclude(folder.get(), false, false); }, "remove(/media/a,4)"},
        {[&] { facade->removeDatabasePartition(folder.get(), true, false); },
         "removeDatabasePartition(/media/a,2)"},
        {[&] { facade->createDatabasePartition(folder.get(), true); }, "createDatabasePartition(/media/a,1)"},
        {[&] { facade->createDatabasePartition(folder.get(), false); },
         "createDatabasePartition(/media/a,0)"},
        {[&] { facade->addClient(7); }, "addClient(7)"},
        {[&] { facade->removeClient(7); }, "removeClient(7)"},
        {[&]
         {
             auto paths = listOf({folder.get(), file.get()});
             facade->collectValues("Genre", paths.get(), nullptr, true, nullptr, nullptr, false);
         },
         "collectValues(*)"},
    };
    std::vector<std::string> expected{"onContentInitEnd()"};
    for (const auto& each : cases)
    {
        each.call();
        expected.push_back(each.sent);
    }
    // The collection is the last case, so once it has arrived the whole journal can be compared in
    // order.
    ASSERT_TRUE(waitForCall("collectValues(*)"));
    EXPECT_EQ(expected, calls());

    const std::vector<Zentrome::CollectArgs> collects = server.backend().collectsSoFar();
    ASSERT_EQ(1u, collects.size());
    // Bit 1 comes from the fourth argument, true here, and bit 0 from the last one, false here.
    // The test that logs its collections passes them the other way round and expects 1.
    EXPECT_EQ(2, collects[0].flags);
    EXPECT_EQ("Genre", collects[0].attrId.raw);
    EXPECT_EQ("1/media/a|0/media/b.wav", collects[0].pathList.raw);
    EXPECT_TRUE(collects[0].filter.empty());
    facade->terminate(false);
}

// 0x82 shows the mask: its low four bits are 2, so it gives 100 like a plain 0x2. The values 0 to
// 3 each have a result of their own, while 7 is read as 1 and not as 101.
TEST_F(VarnMediaOnUserAddress, PartitionAnswersReadOnlyTheLowFourBits)
{
    IPtr<Varn> facade = create();
    const struct
    {
        int64 flags;
        tresult result;
    } cases[] = {{0x0, 0}, {0x1, 1}, {0x2, 100}, {0x3, 101}, {0x7, 1}, {0x82, 100}};
    for (const auto& each : cases)
    {
        // Scripted anew for each row, since both operations have to meet the same flags.
        server.backend().script("removeDatabasePartition", {answerWith(each.flags)});
        server.backend().script("createDatabasePartition", {answerWith(each.flags)});
        IPtr<IPath> folder = pathOf(u"/media/volume");
        EXPECT_EQ(each.result, facade->removeDatabasePartition(folder.get(), false, true)) << each.flags;
        EXPECT_EQ(each.result, facade->createDatabasePartition(folder.get(), false)) << each.flags;
    }
    facade->terminate(false);
}

TEST_F(VarnMediaOnUserAddress, LookupMediumGivesTheFirstMediumOfTheAnswerOrNull)
{
    IPtr<Varn> facade = create();
    IPtr<IPath> file = pathOf(u"/media/b.wav", kPathFile);
    const struct
    {
        Structures::Int8List data;
        // The rating tells the media apart: the first row holds ratings 4 and 5, and getting 4
        // shows that the first medium was taken. The other rows, with no bytes, an empty list and
        // bytes that yield no medium, must all give null.
        std::optional<int64> rating; // of the medium answered; none for null
    } cases[] = {
        {mediaBytes({4, 5}), 4},
        {{}, std::nullopt},
        {mediaBytes({}), std::nullopt},
        {{int8(0x7f), int8(0x7f), int8(0x7f), int8(0x7f), int8(1)}, std::nullopt},
    };
    for (const auto& each : cases)
    {
        // The flag is 1 for each row, so a null medium can only be due to the data.
        server.backend().script("lookupMedium", {answerWith(1, each.data)});
        IPtr<QmMedia::IMedium> medium = owned(facade->lookupMedium(file.get()));
        ASSERT_EQ(each.rating.has_value(), medium != nullptr);
        if (!medium) continue;
        FVariant rating;
        ASSERT_EQ(kResultOk, medium->getAttributes()->get("Rating", rating));
        EXPECT_EQ(*each.rating, rating.getInt());
    }
    // Four lookups of the same path make four calls: unlike scan states, the answers are not
    // remembered.
    EXPECT_EQ(std::vector<std::string>(4, "lookupMedium(/media/b.wav)"), calls());
    facade->terminate(false);
}

TEST_F(VarnMediaOnUserAddress, CollectValuesHandsTheValuesOverAndLogsWhatCame)
{
    switchClientLogOn();
    IPtr<Varn> facade = create();
    ASSERT_EQ(kResultOk,
              facade->registerAttribute("Genre", u"Genre", QmMedia::kAttributeText, 0, 0, nullptr));
    // The answers are used up in this order by the three collections below: two values, bytes that
    // cannot be read, and a flag word with bit 0 clear.
    server.backend().script("collectValues", {answerWith(1, genreValueBytes({"Bass", "Pad"})),
                                              answerWith(1, {int8(9), int8(9)}), answerWith(0x80)});
    auto receiver = owned(new Testing::VarnMediaReceiver);

    EXPECT_TRUE(facade->collectValues("Genre", nullptr, nullptr, false, receiver.get(), nullptr, true));
    ASSERT_EQ(2, receiver->values->size());
    EXPECT_STREQ("Bass", receiver->values->at(0)->getString8());
    EXPECT_STREQ("Pad", receiver->values->at(1)->getString8());

    EXPECT_TRUE(facade->collectValues("Genre", nullptr, nullptr, false, receiver.get(), nullptr, true))
        << "unreadable data is an empty answer";
    EXPECT_FALSE(facade->collectValues("Genre", nullptr, nullptr, false, receiver.get(), nullptr, true))
        << "bit 0 clear: the collection failed";
    // Still the two values of the first collection; neither the empty answer nor the failed one
    // added to them.
    EXPECT_EQ(2, receiver->values->size());
    EXPECT_EQ(1, server.backend().collectsSoFar().at(0).flags);
    facade->terminate(false);
    facade = nullptr;

    const std::string text = clientLogText();
    std::smatch found;
    // The log numbers collections one after another, but the first number is not assumed. It is
    // read from the line with 2 values, and the next two are derived from it.
    ASSERT_TRUE(std::regex_search(text, found, std::regex(R"(Varn::collectValues (\d+) done: 2\n)"))) << text;
    const int32 first = std::stoi(found[1]);
    EXPECT_NE(std::string::npos,
              text.find("Varn::collectValues " + std::to_string(first + 1) + " done (empty)\n"));
    // The failed collection must leave no "done" line, not even an "(empty)" one.
    EXPECT_EQ(std::string::npos, text.find("Varn::collectValues " + std::to_string(first + 2) + " done"));
}

// A server in its factory set-up answers at once that it is under way; the collection is
// asked again until the values come.
TEST_F(VarnMediaOnUserAddress, ACollectionDuringTheServersSetUpIsAskedAgainUntilTheValuesCome)
{
    IPtr<Varn> facade = create();
    ASSERT_EQ(kResultOk,
              facade->registerAttribute("Genre", u"Genre", QmMedia::kAttributeText, 0, 0, nullptr));
    server.backend().script(
        "collectValues", {answerWith(Zentrome::CollectResultFlags::kSetUpUnderWay),
                          answerWith(Zentrome::CollectResultFlags::kSetUpUnderWay),
                          answerWith(Zentrome::CollectResultFlags::kCollected, genreValueBytes({"Bass"}))});
    auto receiver = owned(new Testing::VarnMediaReceiver);

    // This one call sees all three answers: it repeats the request after each of the two that say
    // the set-up is under way and returns when the third brings the value. The receiver notices
    // nothing of the repeats.
    EXPECT_TRUE(facade->collectValues("Genre", nullptr, nullptr, false, receiver.get(), nullptr, true));
    ASSERT_EQ(1, receiver->values->size());
    EXPECT_STREQ("Bass", receiver->values->at(0)->getString8());
    EXPECT_EQ(3u, server.backend().collectsSoFar().size());
    facade->terminate(false);
}

TEST_F(VarnMediaOnUserAddress, ACancelledCollectionReturnsWithoutWaitingForTheHeldAnswer)
{
    // Holds back the server's answer, so a collection that waited for it could not return before
    // the release below.
    AnswerGate held(server.backend(), "collectValues");
    IPtr<Varn> facade = create();
    auto receiver = owned(new Testing::VarnMediaReceiver);
    auto cancelCheck = owned(new Testing::VarnMediaReceiver);
    // Cancelled before the call starts. The request still goes out, because the check comes after
    // the sending, but the result is false and no value is handed over.
    cancelCheck->cancel();

    EXPECT_FALSE(
        facade->collectValues("Genre", nullptr, nullptr, true, receiver.get(), cancelCheck.get(), false));
    EXPECT_TRUE(waitForCall("collectValues(*)")) << "sent before the check";
    EXPECT_EQ(0, receiver->values->size());
    // The answer is let go before terminate, so that the facade does not close while it is still
    // held.
    held.release();
    facade->terminate(false);
}

TEST_F(VarnMediaOnUserAddress, APathHoldingTheSeparatorIsNeverSentForACollection)
{
    switchClientLogOn();
    IPtr<Varn> facade = create();
    // The "|" in this name would split it into two entries of the path list, so the collection
    // fails on the client side and terminate is the only call in the journal.
    IPtr<IPath> folder = pathOf(u"/media/x|1");
    auto paths = listOf({folder.get()});
    auto receiver = owned(new Testing::VarnMediaReceiver);

    EXPECT_FALSE(facade->collectValues("Genre", paths.get(), nullptr, false, receiver.get(), nullptr, false));
    EXPECT_TRUE(server.backend().collectsSoFar().empty());
    facade->terminate(false);
    EXPECT_EQ(std::vector<std::string>{"terminate(false)"}, calls());
    facade = nullptr;
    EXPECT_TRUE(std::regex_search(clientLogText(), std::regex(R"(Varn::collectValues \d+ refused)")));
}

TEST_F(VarnMediaOnUserAddress, LocalAnswersNeverReachTheServer)
{
    IPtr<Varn> facade = create();
    // A folder that does not exist counts as hidden: browsable only once never hidden.
    IPtr<IPath> folder = pathOf(u"/media/varnmedia-nowhere");
    auto paths = listOf({folder.get()});
    // Passed to isBrowseable so that its answers rest on the two lists and the folder's hidden
    // state, not on the state of a disk or volume.
    constexpr uint32 kNoDiskOrVolumeChecks = 3;

    EXPECT_EQ(QmMedia::kError, facade->getCombinedScanState(paths.get()));
    EXPECT_FALSE(facade->renameAttribute(nullptr, u"New"));
    EXPECT_EQ(nullptr, facade->loadResultList(nullptr));
    EXPECT_TRUE(facade->initialState());
    facade->supportsScanning(folder.get());
    facade->updateScanStatesFromDatabase(folder.get());
    // Left at its defaults, without a receiver or paths; triggerScanning has to cope with that and
    // send nothing.
    QmMedia::ScanRequest request;
    facade->triggerScanning(request);
    EXPECT_FALSE(facade->isBrowseable(folder.get(), kNoDiskOrVolumeChecks));
    facade->neverHide(folder.get());
    EXPECT_TRUE(facade->isBrowseable(folder.get(), kNoDiskOrVolumeChecks)) << "on the never-hide list";
    // The folder is on the never-hide list by now, so the false below also shows that a later
    // neverShow wins over an earlier neverHide.
    facade->neverShow(folder.get());
    EXPECT_FALSE(facade->isBrowseable(folder.get(), kNoDiskOrVolumeChecks)) << "on the never-show list";
    facade->upgradeDatabase();
    facade->moveToOfflineDatabase(folder.get());

    facade->terminate(false);
    // This is the proof for the whole list above: a call that had reached the server would stand
    // before terminate.
    EXPECT_EQ(std::vector<std::string>{"terminate(false)"}, calls());
}

TEST_F(VarnMediaOnUserAddress, ScheduledCommitsAreFoundInTheQueueByTheMediumsIdentity)
{
    IPtr<Varn> facade = create();
    IPtr<QmMedia::ProxyMedium> medium = owned(QmMedia::ProxyMedium::create());
    IPtr<QmMedia::ProxyMedium> other = owned(QmMedia::ProxyMedium::create());
    // Scheduling null must be harmless to the queue; the medium scheduled next is still found.
    facade->scheduleCommit(nullptr);
    facade->scheduleCommit(medium.get());

    // Queued or being written, the medium is found, with a reference for the caller.
    IPtr<QmMedia::IMedium> found = owned(
        facade->getMediumFromQueue(reinterpret_cast<uint64>(static_cast<QmMedia::IMedium*>(medium.get()))));
    // The queue is searched by the address of the IMedium part, which need not equal the address
    // of the ProxyMedium, hence the casts before each conversion to an integer. The other medium
    // was never scheduled, so its address finds nothing.
    EXPECT_EQ(static_cast<QmMedia::IMedium*>(medium.get()), found.get());
    EXPECT_EQ(nullptr, facade->getMediumFromQueue(
                           reinterpret_cast<uint64>(static_cast<QmMedia::IMedium*>(other.get()))));
    facade->end();
}

TEST_F(VarnMediaOnUserAddress, AfterTerminateTheSendingOperationsAnswerAtOnceAndSendNothing)
{
    IPtr<Varn> facade = create();
    facade->onContentInitEnd();
    facade->terminate(false);
    // Taken after terminate, so that call is already included and the count must not grow from
    // here on.
    const size_t made = calls().size();
    IPtr<IPath> folder = pathOf(u"/media/a");
    auto receiver = owned(new Testing::VarnMediaReceiver);

    const Clock::time_point start = Clock::now();
    EXPECT_EQ(nullptr, facade->lookupMedium(folder.get()));
    // With no server to ask, both partition operations answer 1, the same result that a server's
    // flag word of 1 gives.
    EXPECT_EQ(1, facade->createDatabasePartition(folder.get(), true));
    EXPECT_EQ(1, facade->removeDatabasePartition(folder.get(), true, true));
    EXPECT_FALSE(facade->collectValues("Genre", nullptr, nullptr, false, receiver.get(), nullptr, false));
    facade->remove(folder.get(), true, false);
    facade->exclude(folder.get(), true, false);
    facade->addClient(3);
    facade->removeClient(3);
    EXPECT_TRUE(facade->updateMedium(nullptr));
    // Bounds the nine calls together; one that waited long for an answer would push the sum over
    // the limit.
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(5));
    EXPECT_EQ(made, calls().size());
}

} // namespace
} // namespace VarnMediaTest
} // namespace Quelmarsh::Obrinet
