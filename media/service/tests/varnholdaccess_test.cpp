/*
 * Checks what an access scope answers in each phase of the service and that an open scope keeps
 * the service from ending. The helpers bring the state machine to a phase, by making the facade or
 * by sending events, and the cases then ask a VarnholdAccess. Before the facade exists and while
 * it terminates the scope gives refusal values; in between, its answers open up step by step. The
 * last case runs terminate on a second thread and follows its progress by the lines it logs.
 */
#include "media/service/varnholdaccess.h"

#include "base/stringobject.h"
#include "base/tests/finisheswithin.h"
#include "framework/services/testing/linerecorder.h"
#include "media/model/pattributes.h"
#include "media/model/userattribute.h"
#include "media/service/ivarnhold.h"
#include "media/service/tests/facadetestfixture.h"
#include "media/service/varnholdinstance.h"
#include "media/service/varnholdprivate.h"
#include "media/service/varnholdstate.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// Each case runs in a process of its own, so the facade and the state machine start
// fresh; a case that needs a later phase sends the machine its events.
namespace Quelmarsh::QmMedia
{
namespace
{

using Testing::LineRecorder;

IVarnholdState& machine()
{
    return VarnholdState::instance();
}

// Makes the facade, which moves the machine to StateInitialized.
void createFacade()
{
    // Asking for the instance is what makes the facade, so the check is also the action.
    ASSERT_NE(VarnholdInstance::instance(), nullptr);
}

// The helpers build on one another: the facade is made first, then onSetupDone opens the phase in
// which the backend is set up.
void enterBackendSetup()
{
    createFacade();
    machine().onSetupDone();
}

void enterTerminating()
{
    enterBackendSetup();
    // Only the machine is told of the termination. The facade itself stays in place, so the
    // refusals under test come from the phase and not from a missing facade.
    machine().onTerminationStarted();
    ASSERT_TRUE(machine().isTerminating());
}

IPtr<IUserAttribute> userAttribute(const char8* id)
{
    StringObject idText, name;
    idText.setText8(id);
    name.setText16(u"Take");
    return owned<IUserAttribute>(new UserAttribute(UserAttributeInfo{&name, &idText, kUserText, 0}));
}

// Every operation with its refusal value, before any facade exists; none is made.
using VarnholdAccessTest = FacadeTest;

TEST_F(VarnholdAccessTest, RefusesEverythingBeforeTheFacadeIsMade)
{
    // Set before the scope opens, so that lines from the refused calls below reach the recorder.
    VarnholdInstance::setLogWriter(&recorder);
    {
        VarnholdAccess access;
        // A marker text: the calls that take it as output are refused and must leave it as it is.
        String text(u"untouched");
        UserAttributeDescription description{};
        EXPECT_FALSE(access.isAlive());
        EXPECT_FALSE(access.isActive());
        SetUpTurn turn;
        EXPECT_FALSE(access.readyToScanUser(turn));
        EXPECT_FALSE(access.readyToScanFactory());
        access.updateSplashText(u"x");
        EXPECT_FALSE(access.getConfigFlag("VH_LOCAL_DB_SHARED"));
        EXPECT_FALSE(access.getConfigFlag(nullptr));
        EXPECT_FALSE(access.getConfigString("VH_LOCAL_DB_SHARED", text));
        EXPECT_FALSE(access.translate(u"x", text));
        EXPECT_EQ(std::u16string(text.text16()), u"untouched");
        EXPECT_EQ(access.getSuppressScanningValue(), nullptr);
        EXPECT_FALSE(access.getScanUnknownFileTypes());
        EXPECT_EQ(access.getAttributeGuard(true), nullptr);
        EXPECT_EQ(access.getMediaBase(), nullptr);
        EXPECT_EQ(access.getWriterQueueCount(), 0);
        EXPECT_EQ(access.getScanStates(), nullptr);
        EXPECT_EQ(access.getFileSystemCache(), nullptr);
        EXPECT_EQ(access.getMediaRegistry(), nullptr);
        EXPECT_EQ(access.getHostClasses(), nullptr);
        access.scheduleContentUpdate(kContentUpdateFileSystem);
        // getAttributes returns a reference and so has no null to refuse with. It gives a registry
        // in which nothing is found.
        EXPECT_EQ(access.getAttributes().findAttribute("FilePath"), nullptr);
        EXPECT_EQ(access.getUserAttribute("UserText_A"), nullptr);
        EXPECT_FALSE(access.parseUserAttributeId("UserText_A", &description));
        EXPECT_EQ(access.attributeAccess(), nullptr);
        EXPECT_EQ(access.attributeWriteAccess(), nullptr);
        EXPECT_EQ(access.getAttributeGroup("Tempo"), nullptr);
        EXPECT_EQ(access.getGroupName("Musical"), nullptr);
        EXPECT_EQ(access.lookupAttributeRecord("FilePath"), nullptr);
        EXPECT_FALSE(access.defineGroup("Musical", u"Musical"));
        EXPECT_FALSE(access.groupTag("Tempo", "Musical"));
        EXPECT_EQ(access.makeUserAttribute(UserAttributeInfo{}), nullptr);
        EXPECT_FALSE(access.addUserAttributeToList(nullptr));
        EXPECT_FALSE(access.addUserAttributeToDatabase(nullptr));
    }
    // Making the facade would have moved the machine on to StateInitialized, so StateNull proves
    // that no question above made one.
    EXPECT_EQ(VarnholdState::instance().currentState()->getName(), std::string("StateNull"))
        << "no facade was made";
    // Among all the refusals only the two that add a user attribute write a line. A null attribute
    // is named as "nullptr" in it.
    EXPECT_EQ(recorder.takeTexts(),
              (std::vector<std::string>{
                  "VarnholdAccess::addUserAttributeToList - nullptr - Error not allowed",
                  "VarnholdAccess::addUserAttributeToDatabase - nullptr - Error not allowed",
              }));
}

TEST_F(VarnholdAccessTest, AnswersTheConfigurationOnceTheFacadeIsMade)
{
    createFacade();
    VarnholdAccess access;
    EXPECT_TRUE(access.isAlive());
    EXPECT_TRUE(access.getConfigFlag("VH_LOCAL_DB_SHARED"));
    // A null key asks whether there is a configuration at all. It is true here and turns false at
    // the end, once the configuration is set to null.
    EXPECT_TRUE(access.getConfigFlag(nullptr));
    EXPECT_FALSE(access.getConfigFlag("VH_PERFORM_CONTENT_UPDATE"));
    // The facade is alive, but the databases are refused in this phase, as is write access to the
    // attributes. The guard below is given out already.
    EXPECT_EQ(access.getMediaBase(), nullptr);
    // The addresses are compared: the scope hands out a registry other than the facade's own.
    EXPECT_NE(&access.getAttributes(), VarnholdInstance::getPrivate()->getAttributes())
        << "the empty registry";
    EXPECT_EQ(access.attributeWriteAccess(), nullptr);
    EXPECT_NE(access.getAttributeGuard(false), nullptr);

    auto configuration = owned<IAttributes>(new PAttributes());
    // The values show how flags and texts are read: 2 counts as set, 0 is there but not set, a
    // text is not a flag, and the number -7 can be fetched as the text "-7".
    configuration->set("VH_EXTERNAL_DATABASES", FVariant(int64{2}), 0);
    configuration->set("VH_MONITOR_VOLUMES", FVariant(int64{0}), 0);
    configuration->set("VH_CLIENT_NAME", FVariant("Zentrome"), 0);
    configuration->set("VH_APP_ATTR_ID", FVariant(int64{-7}), 0);
    VarnholdInstance::getSetup()->setConfiguration(configuration);
    String text;
    // Was true before. A new configuration replaces the old one as a whole, so a key it lacks is
    // no longer set.
    EXPECT_FALSE(access.getConfigFlag("VH_LOCAL_DB_SHARED"));
    EXPECT_TRUE(access.getConfigFlag("VH_EXTERNAL_DATABASES"));
    EXPECT_FALSE(access.getConfigFlag("VH_MONITOR_VOLUMES"));
    EXPECT_FALSE(access.getConfigFlag("VH_CLIENT_NAME")) << "a text is no flag";
    EXPECT_TRUE(access.getConfigString("VH_CLIENT_NAME", text));
    EXPECT_STREQ(text.text8(), "Zentrome");
    EXPECT_TRUE(access.getConfigString("VH_APP_ATTR_ID", text));
    EXPECT_STREQ(text.text8(), "-7");
    EXPECT_FALSE(access.getConfigString("VH_CLIENT_BUILD", text));
    EXPECT_STREQ(text.text8(), "-7") << "a missing key leaves the text";

    VarnholdInstance::getSetup()->setConfiguration(nullptr);
    EXPECT_FALSE(access.getConfigFlag(nullptr));
    EXPECT_FALSE(access.getConfigString("VH_CLIENT_NAME", text));
}

TEST_F(VarnholdAccessTest, GatesTheSetOfDatabasesAndTheScanReadiness)
{
    enterBackendSetup();
    {
        VarnholdAccess access;
        EXPECT_EQ(access.getWriterQueueCount(), 0);
        EXPECT_EQ(access.getMediaBase(), nullptr);
        EXPECT_FALSE(access.isActive());
    }
    IVarnholdState& state = machine();
    state.onBackendSetupDone();
    // This scope stays open while the machine moves on, and its answers change with it; nothing is
    // fixed when the scope is made.
    VarnholdAccess access;
    EXPECT_TRUE(access.isActive());
    SetUpTurn turn;
    EXPECT_FALSE(access.readyToScanUser(turn));
    EXPECT_FALSE(access.readyToScanFactory()) << "the content set-up is not done";
    state.onContentSetupDone();
    EXPECT_TRUE(access.readyToScanFactory());
    state.onClientContentInitStart();
    EXPECT_FALSE(access.readyToScanFactory()) << "a client's content set-up runs";
    state.onClientContentInitEnd();
    EXPECT_TRUE(access.readyToScanFactory());
    // After this step the user request is let through as well, with the same turn that was refused
    // above.
    state.tryNext();
    EXPECT_TRUE(access.readyToScanUser(turn));
}

// Hosts that keep coming keep the set-up open: a request waits for the set-up work begun
// before it came, not for the set-up's end, which a steady stream of hosts may put off
// for ever.
TEST_F(VarnholdAccessTest, AUserRequestWaitsForTheSetUpWorkBegunBeforeItButNotForLaterWork)
{
    enterBackendSetup();
    IVarnholdState& state = machine();
    state.onBackendSetupDone();
    VarnholdAccess access;
    SetUpTurn first;
    EXPECT_FALSE(access.readyToScanUser(first)) << "the service's own content is not set up";
    state.onContentSetupDone();
    // Enough for a user request, although tryNext has not been called: with no host's set-up
    // begun, there is nothing else to wait for.
    EXPECT_TRUE(access.readyToScanUser(first));

    state.onClientContentInitStart();
    // Comes when one set-up has begun and none has ended, so it needs one end.
    SetUpTurn early;
    EXPECT_FALSE(access.readyToScanUser(early)) << "a host's set-up is under way";
    state.onClientContentInitStart();
    state.onClientProceedTriggered();
    // Comes after two set-ups and one notice have begun, so it needs two ends and the notice done.
    SetUpTurn late;
    EXPECT_FALSE(access.readyToScanUser(late));
    state.onClientContentInitEnd();
    // What counts is the number of ends, not which set-up has ended: one end meets the one
    // beginning that early came after, although a second set-up is still open.
    EXPECT_TRUE(access.readyToScanUser(early)) << "as many ended as had begun when it came";
    EXPECT_FALSE(access.readyToScanUser(late)) << "a set-up and a notice it came after are open";
    state.onClientContentInitStart();
    // The second end. Three set-ups have begun and two have ended, which is all that late needs of
    // them; the notice alone still holds it back.
    state.onClientContentInitEnd();
    EXPECT_FALSE(access.readyToScanUser(late)) << "the notice it came after is still open";
    state.onClientProceedDone();
    EXPECT_TRUE(access.readyToScanUser(late)) << "a set-up begun after it is still open";
    // Ends the third and last open set-up, so that tryNext can take the machine to the end of the
    // factory set-up.
    state.onClientContentInitEnd();
    state.tryNext();
    ASSERT_TRUE(state.isFactorySetupDone());

    SetUpTurn none;
    EXPECT_TRUE(access.readyToScanUser(none)) << "no set-up is under way";
    // A fresh set-up opens for two turns: the one that had been reached before it stays reached,
    // the one that comes after it has to wait.
    state.onClientContentInitStart();
    EXPECT_TRUE(access.readyToScanUser(none)) << "once reached, a turn stays reached";
    SetUpTurn newest;
    EXPECT_FALSE(access.readyToScanUser(newest));
}

TEST_F(VarnholdAccessTest, RefusesEverythingWhileTerminating)
{
    enterTerminating();
    // Set after the phase change, so the recorder holds lines from the calls below and not from
    // getting there.
    VarnholdInstance::setLogWriter(&recorder);
    {
        VarnholdAccess access;
        EXPECT_FALSE(access.isAlive());
        EXPECT_FALSE(access.getConfigFlag(nullptr));
        EXPECT_EQ(access.attributeAccess(), nullptr);
        EXPECT_EQ(access.getAttributeGuard(false), nullptr);
        // A valid attribute this time, so the refusal is due to the phase alone, and the log line
        // carries its id instead of "nullptr".
        auto attribute = userAttribute("UserText_Take");
        EXPECT_FALSE(access.addUserAttributeToList(attribute));
        EXPECT_FALSE(access.addUserAttributeToDatabase(attribute));
    }
    EXPECT_EQ(recorder.takeTexts(),
              (std::vector<std::string>{
                  "VarnholdAccess::addUserAttributeToList - UserText_Take - Error not allowed",
                  "VarnholdAccess::addUserAttributeToDatabase - UserText_Take - Error not allowed",
              }));
}

TEST_F(VarnholdAccessTest, AnswersItsOwnInterfacesOnly)
{
    VarnholdAccess access;
    void* object = nullptr;
    for (const FUID& id : {FUnknown::iid, IAttributeAccess::iid, IAttributeWriteAccess::iid})
    {
        ASSERT_EQ(access.queryInterface(id, &object), kResultOk);
        // All three ids lead to the same address, so a caller gets one identity whichever of them
        // it asks for.
        EXPECT_EQ(object, static_cast<IAttributeWriteAccess*>(&access));
        // Gives back the reference a successful query adds; the object itself lives on the stack.
        access.release();
    }
    // Set to something other than null first, so that the last check shows the refused query
    // clearing it.
    object = &access;
    EXPECT_EQ(access.queryInterface(IVarnhold::iid, &object), kNoInterface);
    EXPECT_EQ(object, nullptr);
}

// A scope on one thread holds the facade's terminate on another before it takes the
// shutdown lock; the holding thread can still open a nested scope meanwhile.
TEST_F(VarnholdAccessTest, AnOpenScopeHoldsOffTermination)
{
    enterBackendSetup();
    VarnholdPrivate& facade = *VarnholdInstance::instance();
    // Gives the facade the recorder to log to, which makes its steps visible to onWrite below.
    static_cast<IVarnholdSetup&>(facade).initialize(&recorder);
    std::mutex mutex;
    std::condition_variable changed;
    bool waitingForLock = false;
    recorder.onWrite = [&](const char8* line)
    {
        // The line terminate writes just before it asks for the shutdown lock. From then on the
        // terminator is waiting or about to wait.
        if (std::string(line) != "VarnholdPrivate::terminate ... VarnholdInstance::shutdownLock ...\n")
            return;
        std::lock_guard lock(mutex);
        waitingForLock = true;
        changed.notify_all();
    };

    // Declared outside the scope so that it can be joined after the scope has closed. A join
    // inside would not return, as terminate waits for that very scope.
    std::thread terminator;
    {
        VarnholdAccess outer;
        terminator = std::thread([&] { facade.terminate(false); });
        {
            std::unique_lock lock(mutex);
            ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(30), [&] { return waitingForLock; }));
        }
        // The time limit turns a nested scope that queues up behind the waiting terminator into a
        // failed check.
        EXPECT_TRUE(Testing::finishesWithin(std::chrono::seconds(30),
                                            [&]
                                            {
                                                VarnholdAccess nested;
                                                EXPECT_TRUE(nested.isAlive());
                                            }));
        // The machine enters the terminating phase after the lock is obtained, so it has not moved
        // while the outer scope is open.
        EXPECT_FALSE(machine().isTerminating());
        for (const auto& line : recorder.takeTexts())
            EXPECT_EQ(line.find("obtained"), std::string::npos) << line;
    }
    // The outer scope has closed by now, which lets the terminator take the lock and finish.
    terminator.join();
    EXPECT_TRUE(machine().isTerminating());
    bool obtained = false;
    // The earlier takeTexts emptied the recorder, so a line found here was written after that
    // check: the lock was obtained later, not before.
    for (const auto& line : recorder.takeTexts())
        obtained |= line.find("shutdownLock ... obtained") != std::string::npos;
    EXPECT_TRUE(obtained);
}

} // namespace
} // namespace Quelmarsh::QmMedia
