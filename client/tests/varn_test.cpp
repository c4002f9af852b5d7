/*
 * Drives the client facade against a scripted server and checks which calls reach it, in what
 * order, and what observers, the client log and the host notice. RecordingObserver stamps each
 * notice with the number of server calls made so far, which places the notice before or after a
 * given call. AnswerGate holds back a chosen answer, so a case can act while the start-up task
 * behind onContentInitEnd is still waiting. Requests made before that end are queued and leave in
 * batches, later ones go out singly, and terminate waits for the task, so calls read after it
 * include the task's own.
 */
#include "client/facade/emptyfilesysmonitor.h"
#include "client/facade/processhost.h"
#include "client/facade/varn.h"
#include "client/tests/facadeworld.h"
#include "core/locator.h"
#include "core/locatorbindings.h"
#include "framework/filesystem/paths/fnpath.h"
#include "framework/streams/fmemorystream.h"
#include "media/model/io/attributesetcodec.h"
#include "media/model/io/medialistserializer.h"
#include "media/model/io/wirevalues.h"
#include "media/model/listadapter.h"
#include "media/model/medialist.h"
#include "media/model/pattributes.h"
#include "media/model/proxymedium.h"
#include "registry/procedures/procedures.h"
#include "remote/endpoint.h"
#include "server/common/logfiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <regex>
#include <set>
#include <sstream>
#include <thread>
#include <unistd.h>

namespace Quelmarsh::Obrinet
{
namespace VarnTest
{
namespace
{

using Clock = std::chrono::steady_clock;

std::string utf8(const char16* text)
{
    // The conversion happens inside the String; a null result becomes an empty text because
    // std::string cannot be built from null.
    String value(text);
    value.toMultiByte(kCP_Utf8);
    return value.text8() ? value.text8() : "";
}

// Records the notices, each with the number of the case's server calls made when it came.
class RecordingObserver final : public QmMedia::IVarnholdObserver
{
public:
    // A named observer also notes "<name> <event>" in the shared order.
    explicit RecordingObserver(std::function<size_t()> callCount, std::string name = {},
                               std::vector<std::string>* order = nullptr)
        : callCount(std::move(callCount)), name(std::move(name)), order(order)
    {
    }

    tresult queryInterface(const FUID&, void** object) override
    {
        if (object) *object = nullptr;
        return kNoInterface;
    }
    // The counts are constant because observers live on a case's stack and must not be deleted by
    // a release. The case itself has to keep the observer alive for as long as the facade may call
    // it.
    uint32 addRef() override { return 1; }
    uint32 release() override { return 1; }

    void onStatusMessageAvailable(const char16* status) override { note("status " + utf8(status)); }
    void onContentInitStart() override { note("start"); }
    void onContentInitEnd() override
    {
        // Noted before the hook runs, so the number after "end@" leaves out the calls the hook
        // makes. The hook also runs outside the mutex, so it can cause further notices without
        // blocking on it.
        note("end");
        if (whenEnded) whenEnded();
    }
    void onMediumChanged(QmMedia::IMedium* medium) override
    {
        std::ostringstream text;
        text << "medium " << static_cast<const void*>(medium);
        note(text.str());
    }
    void onVarnholdTerminate() override { note("terminate"); }

    std::function<void()> whenEnded;

    std::vector<std::string> events()
    {
        // The copy is taken under the lock, so a case can read it while another thread adds
        // notices.
        std::lock_guard lock(mutex);
        return noted;
    }

private:
    void note(const std::string& event)
    {
        std::lock_guard lock(mutex);
        // With two server calls made, a start notice is kept as "start@2".
        noted.push_back(event + "@" + std::to_string(callCount()));
        // The mutex belongs to this observer alone, so observers that share one order need to be
        // notified from the same thread.
        if (order) order->push_back(name + " " + event);
    }

    std::function<size_t()> callCount;
    const std::string name;
    // Borrowed from the case; null when no shared order is kept.
    std::vector<std::string>* order;
    std::mutex mutex;
    std::vector<std::string> noted;
};

using FacadeWorld = Testing::FacadeWorld;
using Testing::AnswerGate;

using VarnOnUserAddress = FacadeWorld;

IPtr<IPath> pathOf(const char16* text)
{
    FNPath* path = FNPath::fromNativePath(text, kPathFile);
    return owned(static_cast<IPath*>(path->asInterface()));
}

QmMedia::LibraryImportRecord library(const char8* guid)
{
    QmMedia::LibraryImportRecord record;
    record.versionMajor = 2;
    record.versionMinor = 5;
    record.metaDataUpdateFlags = 1;
    record.guid = guid;
    record.libraryName = "Strings";
    record.protocol = "qyxsound";
    return record;
}

TEST_F(VarnOnUserAddress, WritesTheClientLogHeaderAndIsTheClientLogWriterUntilTerminate)
{
    // Done before create() so that the entry for the facade's initialisation is already in the
    // log.
    switchClientLogOn();
    IPtr<Varn> facade = create();
    EXPECT_NE(nullptr, clientLogWriter());
    // Left registered on purpose: the facade's destructor is expected to log it by name.
    RecordingObserver kept(callCount());
    facade->addObserver(&kept, "kept");
    facade->terminate(false);
    EXPECT_EQ(nullptr, clientLogWriter());
    // Drops the facade while the observer still exists and before the log is read, so the
    // destructor's entries are in the text.
    facade = nullptr;

    const std::string rule(92, '-');
    const std::string text = clientLogText();
    // This text becomes part of a pattern, hence the escaped dots in the version. It opens with a
    // line break because the log's prefix takes the rest of the first line.
    const std::string header("\n" + rule + "\nObrinet Log File\nVersion: 1\\.3\\.100\\.79\nDate: " +
                             R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ)" + "\n" + rule + "\n");
    // The log writes each entry behind its wall-clock prefix.
    const std::regex prefixed(R"(\d\d:\d\d:\d\d\.\d{3} : \[\d{3}\] )" + header);
    std::smatch found;
    ASSERT_TRUE(std::regex_search(text, found, prefixed)) << text;
    EXPECT_EQ(0, found.position(0)) << text;
    for (const char* line : {"Varn::initialize\n", "Varn::terminate\n", "Varn::DTOR\n",
                             "Varnhold DTOR: Observer not removed: kept\n"})
        EXPECT_NE(std::string::npos, text.find(line)) << line;
}

TEST_F(VarnOnUserAddress, WithoutTheLogFolderHasNoWriterAndWritesNoFile)
{
    IPtr<Varn> facade = create();
    EXPECT_EQ(nullptr, clientLogWriter());
    facade->terminate(false);
    facade = nullptr;
    // Running a facade from start to finish does not create the folder that switches logging on.
    EXPECT_FALSE(std::filesystem::exists(QmMedia::Logging::logFolder()));
}

TEST_F(VarnOnUserAddress, ContentInitStartSendsTheAttributeListThenTheStartAroundTheObserversNotices)
{
    IPtr<Varn> facade = create();
    RecordingObserver observer(callCount());
    facade->addObserver(&observer, "recorder");
    const size_t before = calls().size();

    facade->onContentInitStart();

    EXPECT_EQ((std::vector<std::string>{"registerAttributeList([])", "onContentInitStart()"}), calls());
    // The numbers place the notices: the status comes after the attribute list has been sent, the
    // start notice after the start call as well. The full call list above has just two entries, so
    // before is 0 and the stamps are 1 and 2.
    EXPECT_EQ((std::vector<std::string>{"status Varnhold Version: 1.3.100.79@" + std::to_string(before + 1),
                                        "start@" + std::to_string(before + 2)}),
              observer.events());
    facade->removeObserver(&observer);
    facade->terminate(false);
}

TEST_F(VarnOnUserAddress, ContentInitStartStartsTheMessagePullerWhoseMessagesReachTheFacadeUntilTerminate)
{
    Zentrome::ResultArgs setupDone;
    setupDone.flags = 0x40;
    // Scripted before the facade exists, so the answer is ready for the first poll.
    server.backend().script("getMessage", {setupDone});
    IPtr<Varn> facade = create();
    // No poll yet: connecting alone does not start the puller.
    EXPECT_EQ(0u, messagePolls());
    facade->onContentInitStart();
    EXPECT_TRUE(
        ServiceRegistry::Testing::RegistryWorld::waitUntil([&] { return facade->isFactorySetupDone(); }));
    facade->terminate(false);
    // Counted once terminate has returned; the pause then gives a puller that was still running
    // time to poll again and change the count.
    const size_t polls = messagePolls();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(polls, messagePolls()) << "the puller stopped with terminate";
}

TEST_F(VarnOnUserAddress, ContentInitEndSendsWhatWasQueuedInOrderAndLaterRequestsAtOnce)
{
    // Set before any call is made: the server's thread reads it.
    AnswerGate gate(server.backend(), "onContentInitEnd");
    IPtr<Varn> facade = create();
    // Each flag is one bit, the first being the lowest: true, false, true, false, false, true
    // makes 1 + 4 + 32 = 37, the number expected behind the path below.
    facade->include(pathOf(u"/media/one").get(), true, false, true, false, false, true);
    facade->importMetaData(library("A1"));
    EXPECT_EQ(std::vector<std::string>{}, calls()) << "queued until the content initialisation ends";

    RecordingObserver observer(callCount());
    facade->addObserver(&observer, "recorder");
    facade->onContentInitEnd();
    // Reaching this line with the answer still held shows that onContentInitEnd does not wait for
    // the server itself but leaves that to the start-up task.
    ASSERT_TRUE(gate.waitUntilHeld());
    ASSERT_EQ(1u, observer.events().size());
    // Only the start of the text is compared, since the task sends its calls meanwhile and the
    // number after the '@' can vary.
    EXPECT_EQ(0u, observer.events()[0].rfind("end@", 0));

    // While the task still waits for its answer, an include goes to the server and an
    // import waits for its own answer.
    facade->include(pathOf(u"/media/two").get(), false, false, false, false, false, false);
    // Opened before the import because that call blocks this thread until its answer comes, and
    // this is the thread that opens the gate.
    gate.release();
    facade->importMetaData(library("B2"));
    ASSERT_TRUE(waitForCall("include(/media/two,0)"));
    // The queued imports leave before the queued includes, although the include was requested
    // first, and both precede the end itself. Requests made after the end use the single-item
    // calls instead of the lists.
    EXPECT_EQ((std::vector<std::string>{"importMetaDataList([A1])", "includeList([/media/one:37])",
                                        "onContentInitEnd()", "include(/media/two,0)", "importMetaData(*)"}),
              calls());
    facade->removeObserver(&observer);
    facade->terminate(false);
}

TEST_F(VarnOnUserAddress, ContentInitEndWithNothingQueuedSendsOnlyTheEnd)
{
    IPtr<Varn> facade = create();
    facade->onContentInitEnd();
    // Terminate waits for the start-up task, so the call list is complete when it is read.
    facade->terminate(false);
    EXPECT_EQ((std::vector<std::string>{"onContentInitEnd()", "terminate(false)"}), calls());
}

TEST_F(VarnOnUserAddress, AnIncludeFromTheObserversEndNoticeIsSent)
{
    IPtr<Varn> facade = create();
    RecordingObserver observer(callCount());
    // The include is made inside the notice, while onContentInitEnd is still running. Only its
    // second flag is set, which gives the 2 in the expected call.
    observer.whenEnded = [&]
    { facade->include(pathOf(u"/media/late").get(), false, true, false, false, false, false); };
    facade->addObserver(&observer, "includer");
    facade->onContentInitEnd();
    facade->removeObserver(&observer);
    facade->terminate(false);
    // The include and the task's end leave on different threads, in either order.
    std::vector<std::string> made = calls();
    std::sort(made.begin(), made.end());
    EXPECT_EQ((std::vector<std::string>{"include(/media/late,2)", "onContentInitEnd()", "terminate(false)"}),
              made);
}

TEST_F(VarnOnUserAddress, IncludesRacingTheEndOfContentInitialisationAreNeverLost)
{
    IPtr<Varn> facade = create();
    constexpr int kThreads = 8;
    constexpr int kEach = 25;
    std::atomic<bool> go{false};
    std::vector<std::thread> includers;
    for (int thread = 0; thread < kThreads; ++thread)
        includers.emplace_back(
            [&, thread]
            {
                // The threads spin until all have been created, so that their includes overlap the
                // end of the initialisation instead of finishing before it.
                while (!go)
                    std::this_thread::yield();
                for (int each = 0; each < kEach; ++each)
                {
                    const std::string name = "/p/" + std::to_string(thread) + "_" + std::to_string(each);
                    // Widening character by character is enough because these names are plain
                    // ASCII.
                    const std::u16string wide(name.begin(), name.end());
                    facade->include(pathOf(wide.c_str()).get(), false, false, false, false, false, false);
                }
            });
    go = true;
    facade->onContentInitEnd();
    for (auto& includer : includers)
        includer.join();
    facade->terminate(false);

    std::set<std::string> sent;
    for (const std::string& call : calls())
    {
        std::smatch path;
        // One call can carry many paths, such as "includeList([/p/0_0:0;/p/1_0:0])", so the search
        // resumes behind each match until none is left. A failed insert means that a path was sent
        // twice.
        for (auto at = call.cbegin(); std::regex_search(at, call.cend(), path, std::regex(R"(/p/\d+_\d+)"));
             at = path.suffix().first)
            EXPECT_TRUE(sent.insert(path.str()).second) << "sent twice: " << path.str();
    }
    // 8 threads with 25 includes each make 200 different paths; a smaller set means that a request
    // fell between the queue and the direct way.
    EXPECT_EQ(size_t(kThreads * kEach), sent.size());
}

TEST_F(VarnOnUserAddress, AStartUpTaskThatCannotStartKeepsTheQueuedRequests)
{
    IPtr<Varn> facade = create();
    facade->include(pathOf(u"/media/one").get(), false, false, false, false, false, false);
    // The switch is static and outlasts this facade, so it has to be turned off again before the
    // second attempt.
    Varn::failTaskStartForTests(true);
    try
    {
        facade->onContentInitEnd();
        // Records the failure without leaving the case, so the switch below is still set back.
        ADD_FAILURE() << "no error raised";
    }
    catch (const std::system_error& error)
    {
        // Only the beginning is compared because the library adds the system's own error text
        // behind it.
        EXPECT_EQ(0u, std::string(error.what()).rfind("thread constructor failed", 0)) << error.what();
    }
    Varn::failTaskStartForTests(false);
    // Still before the end: queued with the first.
    facade->include(pathOf(u"/media/two").get(), false, false, false, false, false, false);
    EXPECT_EQ(std::vector<std::string>{}, calls());

    // The second attempt succeeds and sends both includes in one list, in the order they were
    // requested, so the failed start neither lost nor repeated the first.
    facade->onContentInitEnd();
    facade->terminate(false);
    EXPECT_EQ((std::vector<std::string>{"includeList([/media/one:0;/media/two:0])", "onContentInitEnd()",
                                        "terminate(false)"}),
              calls());
}

TEST_F(VarnOnUserAddress, TerminateWaitsForTheStartUpTaskAndAFinishedTaskIsNotWaitedFor)
{
    switchClientLogOn();
    {
        // The inner scope ends the facade before the log is read; within it the gate is declared
        // first and therefore outlives the facade.
        AnswerGate gate(server.backend(), "onContentInitEnd");
        IPtr<Varn> facade = create();
        facade->onContentInitEnd();
        ASSERT_TRUE(gate.waitUntilHeld());
        std::atomic<bool> ended{false};
        std::thread terminating(
            [&]
            {
                facade->terminate(false);
                ended = true;
            });
        // Gives a terminate that does not wait enough time to finish and be caught by the next
        // check.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        EXPECT_FALSE(ended) << "terminate went on while the start-up task waited";
        // Must come before the join: terminate is waiting for the task, and the task for this
        // answer.
        gate.release();
        terminating.join();
        EXPECT_EQ((std::vector<std::string>{"onContentInitEnd()", "terminate(false)"}), calls());
    }
    const std::string text = clientLogText();
    // The line break in the search text tells the opening entry from the "done" entry, which
    // begins with the same words.
    const size_t waiting = text.find("Varn::_waitReady\n");
    const size_t done = text.find("Varn::_waitReady done\n");
    const size_t terminated = text.find("Varn::terminate\n");
    ASSERT_NE(std::string::npos, waiting) << text;
    EXPECT_LT(waiting, done);
    EXPECT_LT(done, terminated);
    // Searching on from one character past the first entry without the line break finds the next
    // mention of either kind. It has to be the "done" entry, so no second wait began before it.
    EXPECT_EQ(text.find("Varn::_waitReady", waiting + 1), done) << "waited once only: " << text;
}

TEST_F(VarnOnUserAddress, WaitReadyAfterTheTaskEndedLogsNothing)
{
    switchClientLogOn();
    {
        IPtr<Varn> facade = create();
        facade->onContentInitEnd();
        ASSERT_TRUE(waitForCall("onContentInitEnd()"));
        // The answer is on its way; the task ends with it.
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        facade->terminate(false);
    }
    const std::string text = clientLogText();
    EXPECT_NE(std::string::npos, text.find("Varn::terminate\n")) << text;
    EXPECT_EQ(std::string::npos, text.find("Varn::_waitReady")) << text;
}

// A medium of a title and a file path.
IPtr<QmMedia::IMedium> mediumWith(const char8* title, const char16* path)
{
    IPtr<QmMedia::ProxyMedium> medium = owned(QmMedia::ProxyMedium::create());
    QmMedia::IAttributes* set = medium->getAttributes();
    set->set("Title", FVariant(title), 0);
    FNPath* file = FNPath::fromNativePath(path, kPathFile);
    // The path is stored as an object rather than as text, which is why textOf gives "<object>"
    // for it.
    set->set("FilePath", FVariant(static_cast<FUnknown*>(file->asInterface()), true), 0);
    return IPtr<QmMedia::IMedium>(medium.get());
}

std::string textOf(QmMedia::IAttributes& set, const char8* id)
{
    FVariant value;
    // A missing attribute and a value that is not text give different markers, so a failed
    // comparison shows which of them it met.
    if (set.get(id, value) != kResultOk) return "<none>";
    if (value.getString8()) return value.getString8();
    if (value.getString16()) return utf8(value.getString16());
    return value.getObject() ? "<object>" : "<other>";
}

TEST_F(VarnOnUserAddress, CommittedMediaGoAsRawUpdatesNumberedFromOneMillionAndOneThenObserversHear)
{
    IPtr<Varn> facade = create();
    // Both attributes are registered up front so that the facade need not fetch their records; a
    // fetch would add a call to the exact list checked below.
    ASSERT_EQ(kResultOk,
              facade->registerAttribute("Title", u"Title", QmMedia::kAttributeText, 0, 0, nullptr));
    ASSERT_EQ(kResultOk,
              facade->registerAttribute("FilePath", u"Path", QmMedia::kAttributeUrl, 0, 0, nullptr));
    RecordingObserver observer(callCount());
    facade->addObserver(&observer, "recorder");
    IPtr<QmMedia::IMedium> first = mediumWith("One", u"/media/one.wav");
    IPtr<QmMedia::IMedium> second = mediumWith("Two", u"/media/two.wav");

    // An empty list sends nothing, notifies nobody and uses up no number: the first real update
    // still gets 1000001.
    auto empty = owned(new QmMedia::ListAdapter<QmMedia::IMedium>);
    facade->onLocalCommitUpdateMedium(empty.get());
    auto one = owned(new QmMedia::ListAdapter<QmMedia::IMedium>);
    one->addItem(first.get());
    facade->onLocalCommitUpdateMedium(one.get());
    auto other = owned(new QmMedia::ListAdapter<QmMedia::IMedium>);
    other->addItem(second.get());
    facade->onLocalCommitUpdateMedium(other.get());

    ASSERT_TRUE(waitForCall("updateMedium(1000002,*)"));
    EXPECT_EQ((std::vector<std::string>{"updateMedium(1000001,*)", "updateMedium(1000002,*)"}), calls());
    std::ostringstream firstName, secondName;
    firstName << "medium " << static_cast<const void*>(first.get());
    secondName << "medium " << static_cast<const void*>(second.get());
    const auto events = observer.events();
    ASSERT_EQ(2u, events.size());
    // A prefix test: the medium's address has to match, while the call number behind the '@' is
    // left open.
    EXPECT_EQ(0u, events[0].rfind(firstName.str() + "@", 0));
    EXPECT_EQ(0u, events[1].rfind(secondName.str() + "@", 0));

    // Each update is a binary list of one set carrying the medium's packed attributes.
    const auto updates = server.backend().updateData();
    ASSERT_EQ(2u, updates.size());
    const char* const paths[] = {"/media/one.wav", "/media/two.wav"};
    for (size_t index = 0; index < updates.size(); ++index)
    {
        auto stream =
            owned(new FMemoryStream(const_cast<int8*>(updates[index].data()), int64(updates[index].size())));
        int32 count = 0;
        // The count is read by hand first, which leaves the stream at the single set that follows
        // it.
        ASSERT_TRUE(MediaIO::readRawCount(*stream, count));
        ASSERT_EQ(1, count);
        // Read without attribute records, so the columns stay packed and the raw form can be
        // examined.
        auto set = owned(MediaIO::readAttributeSet(stream.get(), nullptr, nullptr));
        ASSERT_NE(nullptr, set.get());
        EXPECT_EQ("FilePath, Title", textOf(*set, "RawColumns"));
        EXPECT_EQ(paths[index], textOf(*set, "RawFilePath"));
        EXPECT_EQ("<object>", textOf(*set, "RawData"));
        EXPECT_FALSE(set->contains("Title")) << "only the packed form travels";

        // A reader that knows the attributes unpacks the title and the path.
        stream->rewind();
        auto reader = owned(new MediaIO::MediaListSerializer());
        // The facade supplies the records that tell the reader how to unpack each column; without
        // them the title would stay inside the raw data.
        reader->setAttributeRecords(facade.get());
        auto media = owned(reader->readBinary(stream.get()));
        ASSERT_NE(nullptr, media.get());
        ASSERT_EQ(1, media->size());
        QmMedia::IAttributes* read = media->at(0)->getAttributes();
        EXPECT_EQ(index == 0 ? "One" : "Two", textOf(*read, "Title"));
        EXPECT_EQ("<object>", textOf(*read, "FilePath"));
    }
    facade->removeObserver(&observer);
    facade->terminate(false);
}

// A medium the host read from the server carries attributes whose records the facade
// never fetched; the server rewrites the whole row from the update, so they travel too.
TEST_F(VarnOnUserAddress, AnUpdateCarriesAttributesWhoseRecordsTheFacadeFetchesOnlyThen)
{
    IPtr<Varn> facade = create();
    ASSERT_EQ(kResultOk,
              facade->registerAttribute("FilePath", u"Path", QmMedia::kAttributeUrl, 0, 0, nullptr));
    // Title is deliberately not registered with the facade, so this scripted record is where it
    // learns the attribute's type.
    server.backend().record.id.raw = "Title";
    server.backend().record.type = QmMedia::kAttributeText;
    auto one = owned(new QmMedia::ListAdapter<QmMedia::IMedium>);
    IPtr<QmMedia::IMedium> medium = mediumWith("One", u"/media/one.wav");
    one->addItem(medium.get());
    facade->onLocalCommitUpdateMedium(one.get());

    ASSERT_TRUE(waitForCall("updateMedium(1000001,*)"));
    // The fetch comes first: the record is needed before the title can be packed into the update.
    EXPECT_EQ((std::vector<std::string>{"getRawAttributeRecord(Title)", "updateMedium(1000001,*)"}), calls());
    const auto updates = server.backend().updateData();
    ASSERT_EQ(1u, updates.size());
    auto stream = owned(new FMemoryStream(const_cast<int8*>(updates[0].data()), int64(updates[0].size())));
    auto reader = owned(new MediaIO::MediaListSerializer());
    reader->setAttributeRecords(facade.get());
    auto media = owned(reader->readBinary(stream.get()));
    ASSERT_NE(nullptr, media.get());
    ASSERT_EQ(1, media->size());
    EXPECT_EQ("One", textOf(*media->at(0)->getAttributes(), "Title"));
    facade->terminate(false);
}

TEST_F(VarnOnUserAddress, TerminateTellsTheServerGivesBackTheIdleHandlerAndLeavesTheRegistryOnce)
{
    IPtr<Varn> facade = create();
    EXPECT_EQ(1u, host.idleHandlerCount());
    EXPECT_FALSE(facade->isDone());
    const std::string client = "process-id=\"" + std::to_string(::getpid()) + "\"";
    // The running file holds a client record while the facade is up; the same search after
    // terminate has to find none.
    EXPECT_NE(
        std::string::npos,
        ServiceRegistry::Testing::RegistryWorld::readFile(registry.runningFile())->find("<client-record"));

    facade->terminate(false);
    EXPECT_TRUE(facade->isDone());
    EXPECT_FALSE(facade->isConnected());
    EXPECT_EQ(0u, host.idleHandlerCount());
    EXPECT_EQ(std::vector<std::string>{"terminate(false)"}, calls());
    EXPECT_EQ(
        std::string::npos,
        ServiceRegistry::Testing::RegistryWorld::readFile(registry.runningFile())->find("<client-record"));

    // A repeated terminate sends nothing, even with a different argument, so the server hears only
    // the first one.
    facade->terminate(true);
    EXPECT_EQ(std::vector<std::string>{"terminate(false)"}, calls());
}

TEST_F(VarnOnUserAddress, TheEndTellsObserversNewestFirstThenTerminates)
{
    IPtr<Varn> facade = create();
    std::vector<std::string> order;
    RecordingObserver older(callCount(), "older", &order);
    RecordingObserver newer(callCount(), "newer", &order);
    facade->addObserver(&older, "older");
    facade->addObserver(&newer, "newer");
    // Neither observer is removed by the case, because end() clears the list itself after
    // notifying it. A second end() therefore finds nobody to tell.
    facade->end();
    EXPECT_EQ((std::vector<std::string>{"newer terminate", "older terminate"}), order);
    EXPECT_EQ(std::vector<std::string>{"terminate(false)"}, calls());
    facade->end();
    EXPECT_EQ(2u, order.size()) << "the list was emptied";
}

TEST_F(VarnOnUserAddress, ASecondFacadeKeepsTheFirstOnesDialogProviderAndHostContext)
{
    IPtr<Varn> first = create();
    // The slot is shared by the whole process, so its pointer is kept here and compared once the
    // second facade exists.
    auto* provider = Core::ProviderSlot<Alert::IDialog>::provider.load();
    EXPECT_NE(nullptr, provider);
    // The case's own process: its first facade adopted the host.
    FUnknown* adopted = processHostContext();
    EXPECT_NE(nullptr, adopted);

    // A separate host makes a wrong adoption visible: with the same host both facades would offer
    // the same context.
    TestHost::Host otherHost;
    IPtr<Varn> second = create(otherHost.context());
    EXPECT_EQ(provider, Core::ProviderSlot<Alert::IDialog>::provider.load());
    EXPECT_EQ(adopted, processHostContext());
    EXPECT_NE(otherHost.context(), processHostContext());
    second->terminate(false);
    first->terminate(false);
}

TEST_F(VarnOnUserAddress, SetHostClassesReplacesOrDropsTheHostObject)
{
    IPtr<Varn> facade = create();
    IHostClasses* first = facade->getHostClasses();
    ASSERT_NE(nullptr, first);
    TestHost::Host otherHost;
    facade->setHostClasses(otherHost.context());
    EXPECT_NE(nullptr, facade->getHostClasses());
    EXPECT_NE(first, facade->getHostClasses());
    facade->setHostClasses(nullptr);
    // Passing null drops the host object altogether instead of keeping the last one.
    EXPECT_EQ(nullptr, facade->getHostClasses());
    // The idle handler goes back to the host that took it.
    EXPECT_EQ(1u, host.idleHandlerCount());
    // The handler was registered with the first host at creation, so that host's count falls from
    // 1 to 0 although the facade has since let go of its classes.
    facade->terminate(false);
    EXPECT_EQ(0u, host.idleHandlerCount());
}

TEST_F(VarnOnUserAddress, AnswersEveryInterfaceOfTheFacadeWithOneCount)
{
    IPtr<Varn> facade = create();
    // The facade offers several interfaces, so the cast goes through one of them to name a single
    // FUnknown.
    FUnknown* unknown = static_cast<QmMedia::IVarnhold*>(facade.get());
    EXPECT_EQ(kInvalidArgument, unknown->queryInterface(QmMedia::IVarnhold::iid, nullptr));
    // Starts as a non-null value so that the check below proves the refused query wrote null.
    void* found = reinterpret_cast<void*>(1);
    EXPECT_EQ(kNoInterface, unknown->queryInterface(QmMedia::IVarnholdObserver::iid, &found));
    EXPECT_EQ(nullptr, found);
    const FUID ids[] = {FUnknown::iid,
                        QmMedia::IVarnhold::iid,
                        QmMedia::IVarnholdSetup::iid,
                        QmMedia::IAttributeAccess::iid,
                        QmMedia::IVarnholdAttributeRecords::iid,
                        IIdleHandler::iid};
    for (const FUID& id : ids)
    {
        ASSERT_EQ(kResultOk, unknown->queryInterface(id, &found));
        // The facade pointer holds one reference and the query adds one, making 2. The release
        // through the returned interface brings it back to 1, so each round sees 2 again only if
        // the interfaces share one count.
        EXPECT_EQ(2, facade->referenceCount());
        static_cast<FUnknown*>(found)->release();
    }
    facade->terminate(false);
}

} // namespace
} // namespace VarnTest
} // namespace Quelmarsh::Obrinet
