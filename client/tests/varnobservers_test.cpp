/*
 * Checks how VarnObservers lists, notifies and logs its observers. Two kinds of test double feed
 * it: observers that write the notices they get into a shared Journal, and attributes that raise a
 * flag when destroyed. A test adds observers, triggers or posts notices, then takes the journal
 * and compares exact lines, so content and order are checked together. Attribute notices take a
 * longer path: they wait as jobs until onIdle is called, and the flags show how long a job keeps
 * its attribute alive. The last test looks at the worker behind that queue and the host it asks.
 */
#include "base/funknownimpl.h"
#include "client/facade/processhost.h"
#include "client/facade/varnobservers.h"
#include "client/testhost/testhost.h"
#include "framework/services/testing/linerecorder.h"
#include "media/model/iuserattribute.h"

#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace Quelmarsh::Obrinet
{
namespace VarnObserversTest
{
namespace
{

// What the observers were told, in order, as "name:notice".
struct Journal
{
    // Locked because the idle test lets a second thread write here through the observers.
    void add(std::string line)
    {
        std::lock_guard guard(mutex);
        lines.push_back(std::move(line));
    }
    // Swaps in an empty list, so each expectation sees just the lines added since the take before
    // it.
    std::vector<std::string> take()
    {
        std::lock_guard guard(mutex);
        return std::exchange(lines, {});
    }
    std::mutex mutex;
    std::vector<std::string> lines;
};

class RecordingObserver final : public QmMedia::IVarnholdObserver
{
public:
    RecordingObserver(std::string name, Journal& journal) : name(std::move(name)), journal(journal) {}

    tresult queryInterface(const FUID&, void** object) override
    {
        *object = nullptr;
        return kNoInterface;
    }
    // The observers are locals of the tests, so the count is a constant and release never destroys
    // the object.
    uint32 addRef() override { return 1; }
    uint32 release() override { return 1; }

    void onWriterQueueChanged(int32 count) override
    {
        journal.add(name + ":writer " + std::to_string(count));
    }
    void onUserAttributeRegistered(QmMedia::IUserAttribute* attribute) override
    {
        told("registered", attribute);
    }
    void onUserAttributeRemoved(QmMedia::IUserAttribute* attribute) override { told("removed", attribute); }
    void onUserAttributeRenamed(QmMedia::IUserAttribute* attribute) override { told("renamed", attribute); }
    void onVarnholdTerminate() override { journal.add(name + ":terminate"); }

    // Runs on the notifying thread, after the journal line is written; the idle test uses it to
    // post a notice from inside a running one.
    std::function<void()> whenToldOfAttribute;
    // Written without a lock by the thread that delivers an attribute notice; a test may read it
    // once that thread has been joined.
    std::thread::id toldOn;

private:
    // The shared path of the three attribute notices; an entry reads like "A:renamed
    // UserText_Three".
    void told(const char* what, QmMedia::IUserAttribute* attribute)
    {
        toldOn = std::this_thread::get_id();
        journal.add(name + ":" + what + " " + attribute->getId());
        if (whenToldOfAttribute) whenToldOfAttribute();
    }

    std::string name;
    Journal& journal;
};

// A user attribute that says when its last reference went.
class CountedAttribute final : public FUnknownImpl::ImplementsImpl<QmMedia::IUserAttribute>
{
public:
    CountedAttribute(std::string id, bool& destroyed) : id(std::move(id)), destroyed(destroyed) {}
    ~CountedAttribute() override { destroyed = true; }

    const char8* getId() override { return id.c_str(); }
    int32 getType() override { return 0; }
    const char16* getDisplayName() override { return u""; }
    int16 getPrecision() override { return 0; }
    void setRemoved(bool) override {}
    bool isRemoved() override { return false; }
    void setMark1(bool) override {}
    bool getMark1() override { return false; }

private:
    std::string id;
    bool& destroyed;
};

// The local reference ends when this helper returns. From then on the queued job is what keeps the
// attribute alive, so the destroyed flag tells when that job let go.
void postAttribute(VarnObservers& observers, VarnObservers::UserAttributeNotice notice, const std::string& id,
                   bool& destroyed)
{
    IPtr<QmMedia::IUserAttribute> attribute =
        owned<QmMedia::IUserAttribute>(new CountedAttribute(id, destroyed));
    observers.postUserAttributeNotice(notice, attribute);
}

// Upper-case digits without prefix or padding, as the add and remove lines print an address. The
// termination line differs, with 0x and lower case, so that test formats its own. A 64-bit address
// needs 16 digits and the NUL, well within the 32 characters.
std::string hexAddress(const void* pointer)
{
    char text[32];
    std::snprintf(text, sizeof text, "%" PRIXPTR, reinterpret_cast<std::uintptr_t>(pointer));
    return text;
}

// Taking also empties the recorder, which lets a test check the log in stages.
std::vector<std::string> textsOf(Quelmarsh::Testing::LineRecorder& log)
{
    return log.takeTexts();
}

// A repeated add and a repeated remove return false but still write their log line, hence five
// lines for five calls. A null name is logged as an empty one.
TEST(VarnObservers, AddAndRemoveLogTheWholeAddressAndTheName)
{
    Quelmarsh::Testing::LineRecorder log;
    Journal journal;
    RecordingObserver named("A", journal), nameless("B", journal);
    {
        // The inner scope ends the component while the recorder is still alive, so the line its
        // destructor writes can be checked afterwards.
        VarnObservers observers;
        observers.setLogWriter(&log);
        EXPECT_TRUE(observers.addObserver(&named, "Browser"));
        EXPECT_FALSE(observers.addObserver(&named, "Browser"));
        EXPECT_TRUE(observers.addObserver(&nameless, nullptr));
        EXPECT_TRUE(observers.removeObserver(&named));
        EXPECT_FALSE(observers.removeObserver(&named));

        const std::string a = hexAddress(&named);
        const std::string b = hexAddress(&nameless);
        EXPECT_EQ((std::vector<std::string>{
                      "Varn::addObserver: [observer (" + a + "h)], name: Browser\n",
                      "Varn::addObserver: [observer (" + a + "h)], name: Browser\n",
                      "Varn::addObserver: [observer (" + b + "h)], name: \n",
                      "Varn::removeObserver: [observer (" + a + "h)]\n",
                      "Varn::removeObserver: [observer (" + a + "h)]\n",
                  }),
                  textsOf(log));
    }
    EXPECT_EQ(std::vector<std::string>{"Varnhold DTOR: Observer not removed: \n"}, textsOf(log))
        << "the one still listed, with its empty name";
    // The one reference left is the recorder's own, so the component's reference has been given
    // back.
    EXPECT_EQ(1u, log.references.load()) << "the component let the writer go";
}

// An ordinary notification runs in the order of adding, A B C, while termination runs the other
// way, C B A.
TEST(VarnObservers, TerminationReachesTheNewestFirstAndEmptiesTheList)
{
    Quelmarsh::Testing::LineRecorder log;
    Journal journal;
    RecordingObserver a("A", journal), b("B", journal), c("C", journal);
    VarnObservers observers;
    observers.setLogWriter(&log);
    observers.addObserver(&a, "A");
    observers.addObserver(&b, "B");
    observers.addObserver(&c, "C");
    // Drops the three lines written by addObserver, so that the termination heading is at index 0
    // below.
    log.takeLines();

    observers.notify([](QmMedia::IVarnholdObserver* observer) { observer->onWriterQueueChanged(7); });
    EXPECT_EQ((std::vector<std::string>{"A:writer 7", "B:writer 7", "C:writer 7"}), journal.take());

    observers.notifyOnTerminate();
    EXPECT_EQ((std::vector<std::string>{"C:terminate", "B:terminate", "A:terminate"}), journal.take());
    EXPECT_EQ(0u, observers.list().count());
    char line[128];
    std::snprintf(line, sizeof line,
                  "Varn::notifyOnTerminate ... [0x%" PRIxPTR "] [C] onVarnholdTerminate ()\n",
                  reinterpret_cast<std::uintptr_t>(&c));
    const std::vector<std::string> lines = textsOf(log);
    // One heading and one line for each of the three observers. It is an ASSERT because the lines
    // are indexed next, which a shorter list would not allow.
    ASSERT_EQ(4u, lines.size());
    EXPECT_EQ("Varn::notifyOnTerminate\n", lines[0]);
    EXPECT_EQ(line, lines[1]);
}

// User-attribute notices wait for the host's idle call and run there, oldest first; a
// notice posted while one runs waits for the next call.
TEST(VarnObservers, UserAttributeNoticesWaitForTheIdleCall)
{
    Journal journal;
    RecordingObserver a("A", journal), b("B", journal);
    VarnObservers observers;
    observers.addObserver(&a, "A");
    observers.addObserver(&b, "B");

    bool firstGone = false, secondGone = false, thirdGone = false, lateGone = false;
    postAttribute(observers, VarnObservers::UserAttributeNotice::kRegistered, "UserBool_One", firstGone);
    postAttribute(observers, VarnObservers::UserAttributeNotice::kRemoved, "UserBool_Two", secondGone);
    postAttribute(observers, VarnObservers::UserAttributeNotice::kRenamed, "UserText_Three", thirdGone);
    EXPECT_TRUE(journal.take().empty()) << "nothing before the idle call";
    EXPECT_FALSE(firstGone) << "the job holds the attribute";

    bool posted = false;
    // Hooked to B, the second to be told, so the late notice is posted while the first job runs
    // and two more still wait.
    b.whenToldOfAttribute = [&]
    {
        // exchange returns the old value, so only the first of B's notices posts. Without this
        // guard each notice would post another, the late one included.
        if (std::exchange(posted, true)) return;
        postAttribute(observers, VarnObservers::UserAttributeNotice::kRegistered, "UserBool_Late", lateGone);
    };
    std::thread::id idleThread;
    // A thread of its own shows that the notices run on whichever thread calls onIdle, not on the
    // one that posted them. The join makes idleThread, toldOn and the flags readable here without
    // a lock.
    std::thread host(
        [&]
        {
            idleThread = std::this_thread::get_id();
            observers.onIdle();
        });
    host.join();
    // Job by job, and within a job in the order of adding. The late notice is missing although it
    // was posted during the first job.
    EXPECT_EQ((std::vector<std::string>{"A:registered UserBool_One", "B:registered UserBool_One",
                                        "A:removed UserBool_Two", "B:removed UserBool_Two",
                                        "A:renamed UserText_Three", "B:renamed UserText_Three"}),
              journal.take());
    EXPECT_EQ(idleThread, a.toldOn) << "on the thread that runs onIdle";
    EXPECT_TRUE(firstGone && secondGone && thirdGone) << "each job lets its attribute go once it ran";
    EXPECT_FALSE(lateGone);

    observers.onIdle();
    EXPECT_EQ((std::vector<std::string>{"A:registered UserBool_Late", "B:registered UserBool_Late"}),
              journal.take());
}

// onIdle is never called here; the attribute's flag shows that destroying the component also
// destroyed the waiting job and its reference.
TEST(VarnObservers, JobsLeftAtDestructionAreDroppedUnrun)
{
    Journal journal;
    RecordingObserver a("A", journal);
    bool gone = false;
    {
        VarnObservers observers;
        observers.addObserver(&a, "A");
        postAttribute(observers, VarnObservers::UserAttributeNotice::kRegistered, "UserBool_One", gone);
        observers.removeObserver(&a);
    }
    EXPECT_TRUE(gone);
    EXPECT_TRUE(journal.take().empty());
}

// The queue's worker wakes nobody and leaves the question whether a job may run at
// once to the host: the test host says yes on its own thread only. A sent job runs at
// once there and is queued for the idle call elsewhere.
TEST(VarnObservers, TheQueueWorkerAsksTheHostWhetherAJobMayRunNow)
{
    VarnObservers observers;
    Model::IQueueWorker* worker = observers.jobQueue().worker();
    ASSERT_NE(nullptr, worker);
    // Holds only while no host context has been adopted in this process, so this check has to come
    // before the adoption below.
    EXPECT_FALSE(worker->canRunNow()) << "no host yet";

    TestHost::Host host;
    adoptFirstHostContext(host.context());
    EXPECT_TRUE(worker->canRunNow());
    // Starts as true, so the check fails unless the other thread really got false from the worker.
    bool elsewhere = true;
    std::thread([&] { elsewhere = worker->canRunNow(); }).join();
    EXPECT_FALSE(elsewhere);

    VarnObservers second;
    EXPECT_EQ(worker, second.jobQueue().worker()) << "one worker for the process";
}

} // namespace
} // namespace VarnObserversTest
} // namespace Quelmarsh::Obrinet
