/*
 * Runs NullService through its two interfaces and checks that it does nothing beyond a few fixed
 * answers. A table holds one row per slot; each row makes its call on a shared SlotWorld and turns
 * the outcome into text, and one loop compares that text with the expected answer. Afterwards the
 * world's recorders show what the service touched: notices to observers, calls on a receiver,
 * lines on log writers. The remaining tests cover the observer list, where setHostClasses() is
 * what sends the termination notice, then interface queries and the shared file system monitor.
 */
#include "client/facade/emptyfilesysmonitor.h"
#include "client/facade/nullservice.h"
#include "client/facade/processhost.h"

#include "base/iptr.h"
#include "base/stringobject.h"
#include "framework/services/testing/linerecorder.h"
#include "media/model/pattributes.h"
#include "media/model/scanrequest.h"
#include "media/service/ivarnholdobserver.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace Quelmarsh::QmMedia
{
namespace NullServiceTest
{
namespace
{

// Notes every notice it gets; may remove itself from a service while it is told.
class NoticeLog final : public IVarnholdObserver
{
public:
    explicit NoticeLog(std::vector<std::string>& notices, std::string name)
        : notices(notices), name(std::move(name))
    {
    }

    tresult queryInterface(const FUID&, void** object) override
    {
        *object = nullptr;
        return kNoInterface;
    }
    // Counting only: nothing is deleted at 0, because the logs are locals or members of a test. A
    // test can therefore read the count afterwards, and 1 means no reference was left behind.
    uint32 addRef() override { return ++references; }
    uint32 release() override { return --references; }

    void onVarnholdTerminate() override
    {
        notices.push_back(name + " terminate");
        if (leaveOnNotice) leaveOnNotice->removeObserver(this);
    }
    // No test expects the notices below; they are recorded so that one sent by mistake shows up in
    // the comparison.
    void onContentInitStart() override { notices.push_back(name + " contentInitStart"); }
    void onContentInitEnd() override { notices.push_back(name + " contentInitEnd"); }
    void onWriterQueueChanged(int32) override { notices.push_back(name + " writerQueue"); }
    void onCommitQueueChanged(int32) override { notices.push_back(name + " commitQueue"); }

    IVarnhold* leaveOnNotice = nullptr;
    uint32 references = 1;

private:
    std::vector<std::string>& notices;
    std::string name;
};

// Counts every call it gets: a receiver that must not be touched.
class Untouchable final : public FUnknown
{
public:
    tresult queryInterface(const FUID&, void** object) override
    {
        // Each kind of call raises the count, release() too, so a balanced addRef() and release()
        // leaves 2 and not 0. A count of 0 therefore proves that the receiver was not even held
        // for a while.
        ++calls;
        *object = nullptr;
        return kNoInterface;
    }
    uint32 addRef() override { return ++calls; }
    uint32 release() override { return ++calls; }

    uint32 calls = 0;
};

IPtr<NullService> makeService()
{
    return owned(new NullService);
}

std::string utf8Of(IString* text)
{
    String value(text);
    value.toMultiByte(kCP_Utf8);
    return value.isEmpty() ? "" : value.text8();
}

std::string flag(bool value)
{
    return value ? "true" : "false";
}

std::string pointer(const void* value)
{
    return value ? "object" : "null";
}

// The whole world of one run through every slot: what the slots are handed and what
// they may have touched.
struct SlotWorld
{
    // Members are built in this order: the two interface views need the service, and both logs
    // keep a reference to notices, so notices must come before them.
    IPtr<NullService> service = makeService();
    IVarnholdSetup* setup = service;
    IVarnhold* varnhold = service;
    std::vector<std::string> notices;
    NoticeLog early{notices, "early"};
    NoticeLog late{notices, "late"};
    Testing::LineRecorder handedWriter;
    Untouchable receiver;
};

struct SlotCase
{
    const char* slot;
    // Makes the call and puts its result into words, so that slots answering a number, a flag, a
    // pointer or nothing fit one table.
    std::function<std::string(SlotWorld&)> call;
    std::string answer;
};

// Every set-up slot, then every media slot, in slot order.
std::vector<SlotCase> everySlot()
{
    const std::string none = "none";
    auto nothing = [](auto&& call)
    {
        // The call is captured by value: the wrapper is stored in the returned table and runs
        // after this function has ended, when a reference to the parameter would dangle.
        return [call](SlotWorld& world)
        {
            call(world);
            return std::string("none");
        };
    };
    // The rows share one world and run from top to bottom, so an earlier call can affect a later
    // one. That matters for the observers: setHostClasses comes before addObserver, so the late
    // log is not yet in the list when the termination is sent. Of the slots that answer a plain
    // flag, finishCommit alone answers true.
    return {
        {"setConfiguration",
         [](SlotWorld& world)
         {
             auto* configuration = new PAttributes;
             // The second reference keeps the object alive for the count below. The slot uses up
             // the one it is handed: 2 before the call, 1 after it, and the last release() ends
             // the object.
             configuration->addRef();
             const tresult result = world.setup->setConfiguration(configuration);
             const int32 left = configuration->getRefCount();
             configuration->release();
             return std::to_string(result) + " references left " + std::to_string(left);
         },
         "3 references left 1"},
        {"initialize (the logger)", nothing([](SlotWorld& w) { w.setup->initialize(&w.handedWriter); }),
         none},
        {"setHostClasses", nothing([](SlotWorld& w) { w.setup->setHostClasses(&w.receiver); }), none},
        {"setMediaRegistry", nothing([](SlotWorld& w) { w.setup->setMediaRegistry(nullptr); }), none},
        {"setSuppressScanningWhenNoClient",
         nothing([](SlotWorld& w) { w.setup->setSuppressScanningWhenNoClient(true); }), none},
        {"setScanUnknownFileTypes", nothing([](SlotWorld& w) { w.setup->setScanUnknownFileTypes(true); }),
         none},
        {"groupTag", nothing([](SlotWorld& w) { w.setup->groupTag("group", "Rating"); }), none},
        {"defineGroup", nothing([](SlotWorld& w) { w.setup->defineGroup("group", u"Group"); }), none},
        {"registerAttribute",
         [](SlotWorld& w)
         { return std::to_string(w.setup->registerAttribute("Mood", u"Mood", 0, 2, 0, nullptr)); },
         "0"},
        {"registerArchive", nothing([](SlotWorld& w) { w.setup->registerArchive(nullptr); }), none},

        {"addObserver", nothing([](SlotWorld& w) { w.varnhold->addObserver(&w.late, "late"); }), none},
        {"removeObserver", nothing([](SlotWorld& w) { w.varnhold->removeObserver(&w.late); }), none},
        {"onContentInitStart", nothing([](SlotWorld& w) { w.varnhold->onContentInitStart(); }), none},
        {"onContentInitEnd", nothing([](SlotWorld& w) { w.varnhold->onContentInitEnd(); }), none},
        {"terminate", nothing([](SlotWorld& w) { w.varnhold->terminate(false); }), none},
        {"parseUserAttributeId",
         [](SlotWorld& w)
         {
             IPtr<StringObject> name = owned(new StringObject);
             IPtr<StringObject> id = owned(new StringObject);
             // Each field starts with a recognisable value, so that a write would show: the answer
             // holds "before" twice, then 9 and 7, just as they went in.
             name->setText8("before");
             id->setText8("before");
             UserAttributeDescription record{name, id, 9, 7};
             const bool parsed = w.varnhold->parseUserAttributeId("UserNum2_My_Rating", &record);
             return flag(parsed) + " " + utf8Of(name) + " " + utf8Of(id) + " " + std::to_string(record.kind) +
                    " " + std::to_string(record.precision);
         },
         "false before before 9 7"},
        {"prepareNewUserAttribute",
         [](SlotWorld& w)
         { return pointer(w.varnhold->prepareNewUserAttribute(UserAttributeDescription{})); },
         "null"},
        {"addUserAttribute", [](SlotWorld& w) { return flag(w.varnhold->addUserAttribute(nullptr)); },
         "false"},
        {"removeUserAttribute", nothing([](SlotWorld& w) { w.varnhold->removeUserAttribute("UserText_A"); }),
         none},
        {"getUserAttribute", [](SlotWorld& w) { return pointer(w.varnhold->getUserAttribute("UserText_A")); },
         "null"},
        {"lookupAttributeRecord",
         [](SlotWorld& w) { return pointer(w.varnhold->lookupAttributeRecord("url")); }, "null"},
        {"renameAttribute", [](SlotWorld& w) { return flag(w.varnhold->renameAttribute(nullptr, u"New")); },
         "false"},
        {"getMediumFromQueue", [](SlotWorld& w) { return pointer(w.varnhold->getMediumFromQueue(0)); },
         "null"},
        {"scheduleCommit", nothing([](SlotWorld& w) { w.varnhold->scheduleCommit(nullptr); }), none},
        {"finishCommit", [](SlotWorld& w) { return flag(w.varnhold->finishCommit(false)); }, "true"},
        {"isFactorySetupDone", [](SlotWorld& w) { return flag(w.varnhold->isFactorySetupDone()); }, "false"},
        {"initialState", [](SlotWorld& w) { return flag(w.varnhold->initialState()); }, "false"},
        {"getScanState",
         [](SlotWorld& w)
         {
             // Starts as true because a slot that cleared the flag would go unnoticed if it were
             // false already. The answer "-1 flag true" shows that only the return value speaks.
             bool partiallyExcluded = true;
             const ScanState state = w.varnhold->getScanState(nullptr, &partiallyExcluded);
             return std::to_string(state) + " flag " + flag(partiallyExcluded);
         },
         "-1 flag true"},
        {"include",
         nothing([](SlotWorld& w) { w.varnhold->include(nullptr, true, true, true, true, true, true); }),
         none},
        {"remove", nothing([](SlotWorld& w) { w.varnhold->remove(nullptr, true, true); }), none},
        {"exclude", nothing([](SlotWorld& w) { w.varnhold->exclude(nullptr, true, true); }), none},
        {"neverShow", nothing([](SlotWorld& w) { w.varnhold->neverShow(nullptr); }), none},
        {"neverHide", nothing([](SlotWorld& w) { w.varnhold->neverHide(nullptr); }), none},
        {"getCombinedScanState",
         [](SlotWorld& w) { return std::to_string(w.varnhold->getCombinedScanState(nullptr)); }, "-1"},
        {"getScanStateStat",
         [](SlotWorld& w)
         {
             const ScanStateStat stat = w.varnhold->getScanStateStat(nullptr);
             return std::to_string(stat.valid) + " " + std::to_string(stat.state) + " " +
                    flag(stat.hasPaths) + " " + flag(stat.partiallyExcluded) + " " + flag(stat.excluded);
         },
         "0 -1 false false false"},
        {"isBrowseable", [](SlotWorld& w) { return flag(w.varnhold->isBrowseable(nullptr, 0)); }, "false"},
        {"supportsScanning", [](SlotWorld& w) { return flag(w.varnhold->supportsScanning(nullptr)); },
         "false"},
        {"lookupMedium", [](SlotWorld& w) { return pointer(w.varnhold->lookupMedium(nullptr)); }, "null"},
        {"updateMedium", [](SlotWorld& w) { return flag(w.varnhold->updateMedium(nullptr)); }, "false"},
        {"upgradeDatabase", nothing([](SlotWorld& w) { w.varnhold->upgradeDatabase(); }), none},
        {"externalDatabaseMounted",
         [](SlotWorld& w) { return flag(w.varnhold->externalDatabaseMounted(nullptr)); }, "false"},
        {"externalDatabaseExist",
         [](SlotWorld& w) { return flag(w.varnhold->externalDatabaseExist(nullptr)); }, "false"},
        {"moveToOfflineDatabase", nothing([](SlotWorld& w) { w.varnhold->moveToOfflineDatabase(nullptr); }),
         none},
        {"collectValues",
         [](SlotWorld& w) {
             // The receiver is handed over although false is the answer: no value may reach it,
             // which the count of its calls shows after the loop.
             return flag(
                 w.varnhold->collectValues("Rating", nullptr, nullptr, true, nullptr, &w.receiver, true));
         },
         "false"},
        {"createDatabasePartition",
         [](SlotWorld& w) { return std::to_string(w.varnhold->createDatabasePartition(nullptr, true)); },
         "1"},
        {"removeDatabasePartition",
         [](SlotWorld& w)
         { return std::to_string(w.varnhold->removeDatabasePartition(nullptr, true, true)); },
         "1"},
        {"importMetaData", nothing([](SlotWorld& w) { w.varnhold->importMetaData(LibraryImportRecord{}); }),
         none},
        {"getFileSysObserver",
         [](SlotWorld& w)
         {
             return w.varnhold->getFileSysObserver() == EmptyFileSysMonitor::shared()
                        ? std::string("empty monitor")
                        : std::string("other");
         },
         "empty monitor"},
        {"addClient", nothing([](SlotWorld& w) { w.varnhold->addClient(7); }), none},
        {"removeClient", nothing([](SlotWorld& w) { w.varnhold->removeClient(7); }), none},
        {"updateScanStatesFromDatabase",
         nothing([](SlotWorld& w) { w.varnhold->updateScanStatesFromDatabase(nullptr); }), none},
        {"triggerScanning",
         nothing(
             [](SlotWorld& w)
             {
                 ScanRequest request;
                 request.receiver = &w.receiver;
                 w.varnhold->triggerScanning(request);
             }),
         none},
        {"triggerLookupAndScan",
         nothing(
             [](SlotWorld& w)
             {
                 ScanRequest request;
                 request.receiver = &w.receiver;
                 w.varnhold->triggerLookupAndScan(request, 1, 2);
             }),
         none},
        {"escapeQuotes",
         [](SlotWorld& w)
         {
             IPtr<StringObject> text = owned(new StringObject);
             // The text has a quote in it, since one without would come out the same whether or
             // not it was escaped.
             text->setText8("it's");
             w.varnhold->escapeQuotes(text);
             return utf8Of(text);
         },
         "it's"},
        {"loadResultList", [](SlotWorld& w) { return pointer(w.varnhold->loadResultList(nullptr)); }, "null"},
    };
}

// Every slot answers empty, false or null, touches none of what it is handed, writes no
// log line (not even through the writer it is handed, which it does not make the
// process's) and tells the observers nothing but the termination, once, from the host
// classes.
TEST(NullService, EverySlotGivesItsEmptyAnswerAndTouchesNothing)
{
    // Installed as the process's writer, and a different object from the one handed to
    // initialize(), so that a line written to either can be told apart.
    Testing::LineRecorder processWriter;
    Obrinet::setClientLogWriter(&processWriter);
    SlotWorld world;
    world.varnhold->addObserver(&world.early, "early");

    const std::vector<SlotCase> slots = everySlot();
    // Ten set-up slots and 45 media slots. A row dropped or added by accident fails here; a slot
    // new to the interfaces needs a row and a new number.
    EXPECT_EQ(10u + 45u, slots.size());
    for (const SlotCase& slot : slots)
    {
        SCOPED_TRACE(slot.slot);
        EXPECT_EQ(slot.answer, slot.call(world));
    }

    // One notice from the whole run, sent by the setHostClasses row. The content rows and
    // terminate(false) were called with this log in the list and told it nothing.
    EXPECT_EQ(std::vector<std::string>{"early terminate"}, world.notices);
    EXPECT_EQ(0u, world.receiver.calls);
    EXPECT_EQ(1u, world.handedWriter.references);
    EXPECT_TRUE(world.handedWriter.writtenStamps().empty());
    EXPECT_TRUE(world.handedWriter.wideLines.empty());
    EXPECT_TRUE(processWriter.writtenStamps().empty());
    EXPECT_TRUE(processWriter.wideLines.empty());
    EXPECT_EQ(&processWriter, Obrinet::clientLogWriter());
    // The recorder is a local: left installed, the process would keep a pointer to it after this
    // test has ended.
    Obrinet::setClientLogWriter(nullptr);
}

// The observers form a list and not a set: two adds make two entries, and each removal takes one
// of them.
TEST(NullService, AnObserverIsToldOnceForEveryTimeItIsInTheList)
{
    std::vector<std::string> notices;
    NoticeLog observer(notices, "twice");
    IPtr<NullService> service = makeService();

    service->setHostClasses(nullptr);
    EXPECT_TRUE(notices.empty());

    service->addObserver(&observer, "twice");
    service->addObserver(&observer, "twice");
    service->setHostClasses(nullptr);
    EXPECT_EQ((std::vector<std::string>{"twice terminate", "twice terminate"}), notices);

    notices.clear();
    // One of the two entries goes, so the next round gives one notice where the last gave two.
    service->removeObserver(&observer);
    service->setHostClasses(nullptr);
    EXPECT_EQ(std::vector<std::string>{"twice terminate"}, notices);

    // Removing what is not there changes nothing; the last entry goes with its removal.
    notices.clear();
    NoticeLog stranger(notices, "stranger");
    service->removeObserver(&stranger);
    service->removeObserver(&observer);
    service->setHostClasses(nullptr);
    EXPECT_TRUE(notices.empty());
    EXPECT_EQ(1u, observer.references);
}

// An observer that leaves while it is told does not cost the next one its notice, and a
// null observer is not kept.
TEST(NullService, AnObserverThatLeavesWhileToldDoesNotSkipTheNext)
{
    std::vector<std::string> notices;
    NoticeLog leaving(notices, "leaving");
    NoticeLog staying(notices, "staying");
    IPtr<NullService> service = makeService();
    leaving.leaveOnNotice = service;

    service->addObserver(nullptr, "none");
    service->addObserver(&leaving, "leaving");
    service->addObserver(&staying, "staying");
    // Two rounds: in the first, leaving drops out at index 0 and staying moves up into its place,
    // where a walk that just stepped on to index 1 would pass it over. The second round reaches
    // staying alone, which makes 2 + 1 = 3 notices.
    service->setHostClasses(nullptr);
    service->setHostClasses(nullptr);

    EXPECT_EQ((std::vector<std::string>{"leaving terminate", "staying terminate", "staying terminate"}),
              notices);
}

TEST(NullService, AnswersTheIdsOfItsTwoInterfaces)
{
    IPtr<NullService> service = makeService();
    IVarnholdSetup* setup = service;
    IVarnhold* varnhold = service;

    struct Case
    {
        const char* name;
        FUID id;
        tresult result;
        // The exact pointer expected, as the two interfaces are separate bases of one object.
        // FUnknown must always give the same one, here the set-up view, since callers compare it
        // to tell objects apart.
        void* view;
    };
    const Case cases[] = {
        {"FUnknown", FUnknown::iid, kResultOk, setup},
        {"IVarnholdSetup", IVarnholdSetup::iid, kResultOk, setup},
        {"IVarnhold", IVarnhold::iid, kResultOk, varnhold},
        {"another interface", IFileSysMonitor::iid, kNoInterface, nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Starts as its own address, which is not null, so a refused query passes only if it
        // writes null.
        void* object = &object;
        EXPECT_EQ(c.result, varnhold->queryInterface(c.id, &object));
        EXPECT_EQ(c.view, object);
        if (object)
        {
            // A granted query adds a reference for the caller: 1 becomes 2, and giving it back
            // must answer 1. Without this the later rows would start from a higher count.
            EXPECT_EQ(1u, static_cast<FUnknown*>(setup)->release());
        }
    }
    EXPECT_EQ(kInvalidArgument, setup->queryInterface(IVarnhold::iid, nullptr));
    EXPECT_EQ(1, service->referenceCount());
}

TEST(NullService, HandsOutTheOneEmptyMonitorWithoutAReference)
{
    IPtr<NullService> first = makeService();
    IPtr<NullService> second = makeService();

    IFileSysMonitor* monitor = first->getFileSysObserver();
    ASSERT_NE(nullptr, monitor);
    EXPECT_EQ(monitor, first->getFileSysObserver());
    EXPECT_EQ(monitor, second->getFileSysObserver());
    // Counts begin at 1, so this 2 shows that handing out the monitor added nothing: had the three
    // calls above each added a reference, the answer would be 5. A caller must therefore not
    // release what it gets, and the test undoes its own addRef() because the monitor is shared by
    // the services.
    EXPECT_EQ(2u, monitor->addRef());
    EXPECT_EQ(1u, monitor->release());
}

} // namespace
} // namespace NullServiceTest
} // namespace Quelmarsh::QmMedia
