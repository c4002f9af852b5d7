/*
 * Follows a lookup from the facade to the server and back to the receiver. requestFor builds a
 * request from a bit pattern, the backend is scripted with answers, and the tests compare the
 * arguments that arrived with the journal the receiver kept. An answer of 1 completes a lookup; 0
 * leaves it open, and further batches are fetched with getResults. However a lookup ends, be it
 * complete, refused or after terminate, the receiver must hear "done" and then "end", or whoever
 * waits on it would wait on.
 */
#include "base/stringobject.h"
#include "client/tests/facadeworld.h"
#include "client/tests/varnmediareceiver.h"
#include "framework/filesystem/paths/fnpath.h"
#include "media/model/imediumfactory.h"
#include "media/model/listadapter.h"
#include "media/model/scanrequest.h"

#include <gtest/gtest.h>

#include <regex>

namespace Quelmarsh::Obrinet
{
namespace VarnMediaLookupTest
{
namespace
{

using VarnLookupOnUserAddress = Testing::FacadeWorld;
using Testing::answerWith;
using Testing::mediaBytes;
using Testing::pathOf;

// A host's media factory that names its scan file types.
class TypesFactory final
    : public FUnknownImpl::ImplementsImpl<QmMedia::IMediumFactory, QmMedia::IMediumFactoryFileTypes>
{
public:
    // The text and the count are all that the tests vary here. The remaining answers are fixed: no
    // medium is made and no file type is described.
    TypesFactory(std::string types, int32 count) : types(std::move(types)), count(count) {}
    QmMedia::IMedium* createMedium(IPath2*, void*) override { return nullptr; }
    int32 getFileTypeCount() override { return count; }
    tresult getFileTypeInfo(int32, FileTypeInfo*) override { return kResultFalse; }
    tresult getScanFileTypes(IStringResult* result) override
    {
        result->setText(types.c_str());
        return kResultOk;
    }

private:
    // Private, so the object cannot be put on the stack or deleted directly; it goes away through
    // its reference count.
    ~TypesFactory() override = default;
    const std::string types;
    const int32 count;
};

// A request over the receiver and paths, with F0 to F10 and F12 as the pattern gives them.
QmMedia::ScanRequest requestFor(QmMedia::IMediaReceiver* receiver, FUnknown* paths, uint16 pattern,
                                QmMedia::IMediumFactory* factory = nullptr)
{
    QmMedia::ScanRequest request;
    request.receiver = receiver;
    request.pathList = paths;
    request.scanAccelerator = factory;
    // The position in this table is the bit number, so the order must match the flag word the
    // tests expect from the server side. With 0x0555 bits 0, 2, 4, 6, 8 and 10 are set, which are
    // rootSearch, urgent, lookupOnly, nonInterruptibleFactoryScan, singleFileScan and
    // lookupAndTemporaryScan.
    uint8* flags[] = {&request.rootSearch,
                      &request.deep,
                      &request.urgent,
                      &request.forceRescan,
                      &request.lookupOnly,
                      &request.mustNotifyDataBaseObservers,
                      &request.nonInterruptibleFactoryScan,
                      &request.cancelDelayedRemoval,
                      &request.singleFileScan,
                      &request.temporaryScan,
                      &request.lookupAndTemporaryScan,
                      &request.synchronousScan,
                      &request.compareFoldersOnly};
    // Writes each of the 13 flags, clear ones too, so nothing depends on the request's defaults.
    for (size_t bit = 0; bit < std::size(flags); ++bit)
        *flags[bit] = (pattern >> bit) & 1;
    return request;
}

TEST_F(VarnLookupOnUserAddress, LookupsCarryTheirIdsFlagsPathListAndScanFileTypes)
{
    IPtr<Varn> facade = create();
    // Both answers have bit 0 set, which completes the lookup with the first reply.
    server.backend().script("triggerLookupAndScan", {answerWith(1), answerWith(1)});
    IPtr<IPath> folder = pathOf(u"/media/a");
    IPtr<IPath> file = pathOf(u"/media/b.wav", kPathFile);
    auto paths = owned(new QmMedia::ListAdapter<IPath>);
    paths->addItem(folder.get());
    paths->addItem(file.get());
    auto first = owned(new Testing::VarnMediaReceiver(77));
    auto second = owned(new Testing::VarnMediaReceiver);
    // The two factories differ in their text and in their file type count, 2 against 0. The first
    // is sent with "exclusive:ScanFlags;" in front of its text, the second with its text alone.
    auto exclusive = owned(new TypesFactory("wav:Audio", 2));
    auto additional = owned(new TypesFactory("aif:Audio", 0));

    // Bit 11 of the pattern is the wait flag, which does not travel.
    facade->triggerLookupAndScan(requestFor(first.get(), paths.get(), 0x1FFF, exclusive.get()), 0, 0);
    facade->triggerLookupAndScan(requestFor(second.get(), nullptr, 0x0555, additional.get()), 0, 0);

    const std::vector<Zentrome::ScanArgs> sent = server.backend().lookupsSoFar();
    ASSERT_EQ(2u, sent.size());
    // Lookups are numbered from 1 in the order they are made; the number is separate from the
    // owner id, which the receiver brings along.
    EXPECT_EQ(1, sent[0].mediaReceiverID);
    EXPECT_EQ(2, sent[1].mediaReceiverID);
    EXPECT_EQ(77, sent[0].ownerID);
    // 0x1FFF without bit 11, which is 0x800, leaves 0x17FF.
    EXPECT_EQ(0x17FF, sent[0].flags);
    EXPECT_EQ(0x0555, sent[1].flags);
    // Each path is sent with a leading 1 for a folder or 0 for a file, and "|" stands between
    // entries. A null list is sent as empty text.
    EXPECT_EQ("1/media/a|0/media/b.wav", sent[0].pathList.raw);
    EXPECT_EQ("", sent[1].pathList.raw);
    EXPECT_EQ("exclusive:ScanFlags;wav:Audio", sent[0].scanFileTypes.raw);
    EXPECT_EQ("aif:Audio", sent[1].scanFileTypes.raw);

    // Complete at once: closed without a puller, done before no longer busy.
    for (auto* receiver : {first.get(), second.get()})
    {
        EXPECT_EQ((std::vector<std::string>{"done", "end"}), receiver->calls());
        EXPECT_EQ(0, receiver->pendingWork.load());
        EXPECT_EQ(1, receiver->cancelHooks.load());
    }
    // Ends the facade's work before the journal is read, so a late getResults call would be in it.
    facade->terminate(false);
    for (const std::string& call : calls())
        EXPECT_NE(0u, call.rfind("getResults(", 0)) << call;
}

TEST_F(VarnLookupOnUserAddress, LaterBatchesReachTheReceiverAndTheWaitEndsWhenItIsNoLongerBusy)
{
    IPtr<Varn> facade = create();
    server.backend().script("triggerLookupAndScan", {answerWith(0)});
    // The first batch brings two media but still says 0, so the facade has to ask once more; the 1
    // then closes the lookup. The receiver hears of the batch as "result 2".
    server.backend().script("getResults", {answerWith(0, mediaBytes({1, 2})), answerWith(1)});
    auto receiver = owned(new Testing::VarnMediaReceiver);
    // Bit 11 of the pattern, synchronousScan. With it triggerLookupAndScan returns only after the
    // lookup has ended, so the journal can be compared right away.
    constexpr uint16 kWait = 0x800;

    facade->triggerLookupAndScan(requestFor(receiver.get(), nullptr, kWait | 0x1), 0, 0);

    EXPECT_EQ((std::vector<std::string>{"result 2", "done", "end"}), receiver->calls());
    EXPECT_FALSE(receiver->hasPendingWork());
    facade->terminate(false);
}

TEST_F(VarnLookupOnUserAddress, APathHoldingTheSeparatorIsNeverSentAndTheLookupEnds)
{
    switchClientLogOn();
    IPtr<Varn> facade = create();
    // In the path list "|" divides entries, so this one folder would read as two. The request is
    // refused on the client side, and the receiver is still told that it is over.
    IPtr<IPath> folder = pathOf(u"/media/x|1");
    auto paths = owned(new QmMedia::ListAdapter<IPath>);
    paths->addItem(folder.get());
    auto receiver = owned(new Testing::VarnMediaReceiver);

    facade->triggerLookupAndScan(requestFor(receiver.get(), paths.get(), 0x1), 0, 0);

    EXPECT_EQ((std::vector<std::string>{"done", "end"}), receiver->calls());
    EXPECT_TRUE(server.backend().lookupsSoFar().empty());
    facade->terminate(false);
    facade = nullptr;
    // The refused lookup has used up a number all the same, rid 1.
    EXPECT_TRUE(
        std::regex_search(clientLogText(), std::regex(R"(Varn::triggerLookupAndScan rid:1 refused)")));
}

TEST_F(VarnLookupOnUserAddress, AfterTerminateALookupEndsAtOnceAndSendsNothing)
{
    IPtr<Varn> facade = create();
    facade->terminate(false);
    auto receiver = owned(new Testing::VarnMediaReceiver);
    // 0x801 includes the wait flag: even a waiting lookup must return at once when no answer can
    // come any more.
    facade->triggerLookupAndScan(requestFor(receiver.get(), nullptr, 0x801), 0, 0);
    EXPECT_EQ((std::vector<std::string>{"done", "end"}), receiver->calls());
    EXPECT_TRUE(server.backend().lookupsSoFar().empty());
}

} // namespace
} // namespace VarnMediaLookupTest
} // namespace Quelmarsh::Obrinet
