/*
 * Exercises FNMonitor and FileSystemChange: registering listeners for paths, handing a
 * "PathChanged" message to the listeners of its path, the filter lists behind isExcluded, the log
 * lines and the starting and stopping of the thread. A test builds a change with pathChanged,
 * passes it to notify or posts it through gMessenger, and reads the outcome from a
 * CountingListener. Monitors are made inside the tests, so registrations and filters do not carry
 * over from one to the next. The last test runs registration and dispatch on several threads at
 * once.
 */
#include "framework/filesystem/pathchanges/filesystemchange.h"
#include "framework/filesystem/pathchanges/fnmonitor.h"
#include "framework/filesystem/pathchanges/fnmonitorentries.h"
#include "framework/filesystem/pathchanges/ifilesystemlistener.h"
#include "framework/filesystem/paths/fnpath.h"
#include "framework/filesystem/tests/nativefiles_testsupport.h"
#include "framework/services/fmessage.h"
#include "framework/services/fmessenger.h"
#include "framework/services/testing/linerecorder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

namespace Quelmarsh
{
namespace
{

using Testing::nativePath;
using Testing::Ref;

// Records how often it was called and the kind of the last change. Both fields are atomic because
// the threaded test calls the listener from its dispatcher thread. That also makes the class
// impossible to copy or move.
class CountingListener final : public IFileSystemListener
{
public:
    void onPathChanged(FileSystemChange* change) override
    {
        ++calls;
        lastKind = change->getKind();
    }

    std::atomic<int> calls{0};
    // Starts at -1, which no test sends as a kind, so a listener that was never called can be told
    // apart.
    std::atomic<int> lastKind{-1};
};

// A "PathChanged" message carrying a change of the path.
Ref<FMessage> pathChanged(const std::string& text, int32 kind = 1)
{
    Ref<FMessage> message(new FMessage("PathChanged"));
    auto path = nativePath(text, kPathFolder);
    // The local Ref to the path ends with this function, so the change has to hold a reference of
    // its own. The two null arguments are the old and new path of a move, which these messages do
    // not have.
    auto* change = new FileSystemChange(kind, path.get(), nullptr, nullptr);
    message->setObject("change", change, 1);
    return message;
}

// Writes an address the way the expected log lines need it: upper-case hexadecimal without prefix
// or leading zeros. A 64-bit address takes at most 16 digits, so the buffer has room to spare.
std::string hex(const void* pointer)
{
    char text[32];
    std::snprintf(text, sizeof text, "%llX",
                  static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(pointer)));
    return text;
}

TEST(FNMonitor, OneEntryPerListenerGoesWithItsLastPath)
{
    FNMonitor monitor;
    CountingListener listener;
    auto first = nativePath("/a/one", kPathFolder);
    auto second = nativePath("/a/two", kPathFolder);

    EXPECT_TRUE(monitor.registerPath(&listener, first.get(), 0));
    EXPECT_TRUE(monitor.registerPath(&listener, second.get(), 0));
    // Two registrations but one listener: the count is of listeners, and the paths are counted
    // inside the entry.
    EXPECT_EQ(monitor.countListeners(), 1);
    ASSERT_NE(monitor.findListenerEntry(&listener, false), nullptr);
    EXPECT_EQ(monitor.findListenerEntry(&listener, false)->getPaths().getCount(), 2);

    // False does not mean that nothing was removed. The first path is gone, but the listener still
    // has "/a/two"; the result turns true once its last path goes.
    EXPECT_FALSE(monitor.removeRegistry(&listener, first.get()));
    EXPECT_EQ(monitor.countListeners(), 1);
    EXPECT_TRUE(monitor.removeRegistry(&listener, second.get()));
    EXPECT_EQ(monitor.countListeners(), 0);
    EXPECT_EQ(monitor.findListenerEntry(&listener, false), nullptr);
}

TEST(FNMonitor, RefusesWhatCannotBeRegisteredOrRemoved)
{
    FNMonitor monitor;
    CountingListener listener;
    auto path = nativePath("/a", kPathFolder);

    EXPECT_FALSE(monitor.registerPath(nullptr, path.get(), 0));
    EXPECT_FALSE(monitor.registerPath(&listener, nullptr, 0));
    EXPECT_EQ(monitor.countListeners(), 0);
    // Both refused calls above left no entry behind, so there is nothing to remove for this
    // listener.
    EXPECT_FALSE(monitor.removeRegistry(&listener, path.get()));

    // The watched-path table is never filled, so no path can be removed from it.
    EXPECT_TRUE(monitor.registerPath(&listener, path.get(), 0));
    EXPECT_EQ(monitor.findPathEntry(path.get()), nullptr);
    EXPECT_FALSE(monitor.removePath(path.get()));
    // Without a path every registration of the listener goes.
    EXPECT_TRUE(monitor.registerPath(&listener, nativePath("/b", kPathFolder).get(), 0));
    EXPECT_TRUE(monitor.removeRegistry(&listener, nullptr));
    EXPECT_EQ(monitor.countListeners(), 0);
}

TEST(FNMonitor, DispatchCallsEachListenerOfThePathOnce)
{
    FNMonitor monitor;
    CountingListener twice;
    CountingListener other;
    auto path = nativePath("/Vol/Lib", kPathFolder);
    monitor.registerPath(&twice, path.get(), 0);
    // The same path is registered twice on purpose: a single change must still call the listener
    // once.
    monitor.registerPath(&twice, path.get(), 0);
    monitor.registerPath(&other, nativePath("/Vol/Elsewhere", kPathFolder).get(), 0);

    // Paths are equal without regard to case.
    EXPECT_EQ(monitor.notify(pathChanged("/vol/lib", 3).get()), 1);
    EXPECT_EQ(twice.calls, 1);
    EXPECT_EQ(twice.lastKind, 3);
    EXPECT_EQ(other.calls, 0);

    // The result tells whether the message name was recognised, not how many listeners were
    // called. A "PathChanged" without a change object gives 1 although nobody is called, and
    // another name gives 0.
    EXPECT_EQ(monitor.notify(Ref<FMessage>(new FMessage("PathChanged")).get()), 1);
    EXPECT_EQ(monitor.notify(Ref<FMessage>(new FMessage("VolMount")).get()), 0);
    EXPECT_EQ(twice.calls, 1);
}

TEST(FNMonitor, MessagesPostedToTheMonitorReachItsListeners)
{
    ASSERT_NE(gMessenger, nullptr);
    FNMonitor monitor;
    CountingListener listener;
    // The temporary Ref ends with this statement, so the monitor must keep what it needs of the
    // path itself; the dispatch below still has to match it.
    monitor.registerPath(&listener, nativePath("/a/b", kPathFolder).get(), 0);

    gMessenger->post(static_cast<FObject*>(&monitor), pathChanged("/a/b").release(), false, 0);
    // Posting only queues the message. It is delivered by the flush, so the count may be read only
    // after it.
    gMessenger->flushPosted();
    EXPECT_EQ(listener.calls, 1);
    // The listener is declared after the monitor and therefore destroyed before it, so its
    // registration is taken out first.
    monitor.removeRegistry(&listener);
}

TEST(FNMonitor, MessagesStillWaitingGoWithTheMonitor)
{
    ASSERT_NE(gMessenger, nullptr);
    // Made on the heap, so that the test can let go of it while a message for it is still queued.
    auto* monitor = new FNMonitor;
    gMessenger->post(static_cast<FObject*>(monitor), pathChanged("/a/b").release(), false, 0);
    EXPECT_TRUE(gMessenger->hasPosted(static_cast<FObject*>(monitor), "PathChanged"));
    monitor->release();
    gMessenger->flushPosted(); // would reach the released monitor otherwise
}

TEST(FileSystemChange, HoldsThePathAndAdoptsTheMovedPaths)
{
    auto path = nativePath("/a/new", kPathFolder);
    auto oldPath = nativePath("/a/old", kPathFolder);
    auto newPath = nativePath("/a/new", kPathFolder);
    // The change takes over one reference to each moved path without adding its own. The extra
    // references made here are the ones it releases; the local Refs keep theirs.
    oldPath->addRef();
    newPath->addRef();
    {
        Ref<FileSystemChange> change(new FileSystemChange(2, path.get(), oldPath.get(), newPath.get()));
        EXPECT_EQ(change->getKind(), 2);
        EXPECT_EQ(change->getOldPath(), oldPath.get());
        // One reference belongs to the local Ref and one was added by the change.
        EXPECT_EQ(path->getRefCount(), 2);
        // Also 2, but made of the local Ref and the reference handed over. A count of 3 would mean
        // that the constructor had added another.
        EXPECT_EQ(oldPath->getRefCount(), 2);
    }
    EXPECT_EQ(path->getRefCount(), 1);
    EXPECT_EQ(oldPath->getRefCount(), 1);
    EXPECT_EQ(newPath->getRefCount(), 1);
}

TEST(FNMonitor, ExclusionOrderOfTheThreeLists)
{
    struct Case
    {
        std::u16string priorityExclude, include, exclude, text;
        bool excluded;
    };
    // Rows are tried as priority exclude, then include, then exclude. In the first, "*.db" is in
    // both of the first two lists and the path is excluded; in the second the include filter wins
    // over "*"; in the third the include filter does not match a ".wav", so "*" decides.
    const Case cases[] = {
        {u"*.db", u"*.db", u"", u"/a/x.db", true}, {u"", u"*.db", u"*", u"/a/x.db", false},
        {u"", u"*.db", u"*", u"/a/x.wav", true},   {u"", u"", u"*.WAV", u"/a/x.wav", true}, // without case
        {u"", u"", u"", u"/a/x.wav", false}, // empty lists match nothing
    };
    for (const Case& c : cases)
    {
        FNMonitor monitor;
        // An empty text stands for an empty list, so it is not added as a pattern.
        if (!c.priorityExclude.empty()) monitor.addExcludeFilter(c.priorityExclude.c_str(), true);
        if (!c.include.empty()) monitor.addIncludeFilter(c.include.c_str());
        if (!c.exclude.empty()) monitor.addExcludeFilter(c.exclude.c_str(), false);
        EXPECT_EQ(monitor.isExcluded(c.text.c_str()), c.excluded)
            << std::string(c.text.begin(), c.text.end());
    }
}

TEST(FNMonitor, FilterTextsAreOneEntryWithoutRegardToCase)
{
    FNMonitor monitor;
    EXPECT_TRUE(monitor.addExcludeFilter(u"*.db", false));
    EXPECT_FALSE(monitor.addExcludeFilter(u"*.DB", false));
    // The priority list and the plain list are separate, so a text already in one is accepted by
    // the other.
    EXPECT_TRUE(monitor.addExcludeFilter(u"*.DB", true));
    EXPECT_TRUE(monitor.hasExcludeFilter(u"*.DB", false));
    EXPECT_FALSE(monitor.hasIncludeFilter(u"*.db"));

    EXPECT_TRUE(monitor.addIncludeFilter(u"*.Wav"));
    EXPECT_FALSE(monitor.addIncludeFilter(u"*.wav"));
    EXPECT_TRUE(monitor.hasIncludeFilter(u"*.WAV"));
    EXPECT_TRUE(monitor.removeIncludeFilter(u"*.WAV"));
    EXPECT_FALSE(monitor.hasIncludeFilter(u"*.wav"));

    EXPECT_TRUE(monitor.removeExcludeFilter(u"*.Db", false));
    EXPECT_FALSE(monitor.hasExcludeFilter(u"*.db", false));
    // Removing the text from the plain list has left the priority entry in place.
    EXPECT_TRUE(monitor.hasExcludeFilter(u"*.db", true));
    EXPECT_FALSE(monitor.removeExcludeFilter(u"*.db", false));
    EXPECT_FALSE(monitor.addExcludeFilter(nullptr, false));
}

TEST(FNMonitor, FilterPatternsOfPaths)
{
    struct Case
    {
        std::string path;
        bool recursive;
        std::u16string pattern;
        std::vector<std::u16string> matching, notMatching;
    };
    const Case cases[] = {
        {"/a/b", true, u"/a/b/*", {u"/a/b/c/d.wav", u"/A/B/x"}, {u"/a/bc", u"/a/b", u"/a/bc/d"}},
        {"/a/b", false, u"/a/b", {u"/a/b", u"/A/b"}, {u"/a/b/c"}},
        {"/a/*x?", false, u"/a/\\*x\\?", {u"/a/*x?"}, {u"/a/yx", u"/a/yxz", u"/a/*x"}},
        {"/a/b\\c", true, u"/a/b\\\\c/*", {u"/a/b\\c/d"}, {u"/a/b/c/d"}},
        {"/", true, u"/*", {u"/a", u"/a/b"}, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.path);
        auto path = nativePath(c.path, kPathFolder);
        String pattern;
        FNMonitor::makeFilterPattern(path->asInterface(), c.recursive, pattern);
        EXPECT_EQ(std::u16string(pattern.text16()), c.pattern);

        FNMonitor monitor;
        // Matching is observed through isExcluded, so the pattern goes into the exclude list of a
        // monitor that holds no other filter.
        monitor.addExcludeFilter(pattern.text16(), false);
        for (const auto& text : c.matching)
            EXPECT_TRUE(monitor.isExcluded(text.c_str())) << std::string(text.begin(), text.end());
        for (const auto& text : c.notMatching)
            EXPECT_FALSE(monitor.isExcluded(text.c_str())) << std::string(text.begin(), text.end());
    }

    // Filled beforehand to show that a null path clears the output instead of leaving the old text
    // in it.
    String pattern(u"old");
    FNMonitor::makeFilterPattern(nullptr, true, pattern);
    EXPECT_TRUE(pattern.isEmpty());
}

TEST(FNMonitor, LogLines)
{
    // Declared before the monitor and so destroyed after it, which keeps the recorder valid for as
    // long as the monitor may refer to it.
    Testing::LineRecorder recorder;
    FNMonitor monitor;
    CountingListener listener;
    auto path = nativePath("/a/b", kPathFolder);

    // These three calls come before a writer is set and leave no lines, but their entries are used
    // by the calls that follow.
    monitor.registerPath(&listener, path.get(), 5);
    monitor.addExcludeFilter(u"*.db", true);
    monitor.addExcludeFilter(u"*.tmp", false);
    monitor.setLogWriter(&recorder);
    // The recorder's own reference plus the one the monitor takes.
    EXPECT_EQ(recorder.references, 2u);

    monitor.registerPath(&listener, path.get(), 7);
    // This filter is already in the list, yet the call is expected in the log: the line reports
    // the request, not a change of the list.
    monitor.addExcludeFilter(u"*.db", true);
    monitor.removeExcludeFilter(u"*.tmp", false);
    monitor.addIncludeFilter(u"*.wav");
    monitor.removeIncludeFilter(u"*.wav");
    monitor.notify(pathChanged("/a/b").get());
    // The path has been registered twice by now, once before the writer was set, and this one call
    // logs removePath twice.
    monitor.removeRegistry(&listener, path.get());
    const std::string address = hex(&listener);
    const std::vector<std::string> expected = {
        "FNMonitor::registerPath [listener (" + address + "h), flags:(7)] (/a/b)\n",
        "FNMonitor::addPath [flags:(7)] (/a/b)\n",
        "FNMonitor::addExcludeFilter: [priority] *.db\n",
        "FNMonitor::removeExcludeFilter: *.tmp\n",
        "FNMonitor::addIncludeFilter: *.wav\n",
        "FNMonitor::removeIncludeFilter: *.wav\n",
        "FNMonitor::notify listeners: [" + address + "h]\n",
        "FNMonitor::removeRegistry [listener (" + address + "h)] (/a/b)\n",
        "FNMonitor::removePath (/a/b)\n",
        "FNMonitor::removePath (/a/b)\n",
    };
    // takeTexts also empties the recorder, which the last check of this test relies on.
    EXPECT_EQ(recorder.takeTexts(), expected);

    monitor.setLogWriter(nullptr);
    EXPECT_EQ(recorder.references, 1u);
    monitor.addIncludeFilter(u"*.aif");
    EXPECT_TRUE(recorder.takeTexts().empty());
}

TEST(FNMonitor, ThreadIsMeantToRunOnlyBetweenStartAndStop)
{
    FNMonitor monitor;
    monitor.startThread();
    EXPECT_TRUE(monitor.isThreadMeantToRun());
    monitor.stopThread();
    EXPECT_FALSE(monitor.isThreadMeantToRun());
    // Removing registrations with an empty table stops the thread too.
    CountingListener listener;
    monitor.startThread();
    monitor.registerPath(&listener, nativePath("/a", kPathFolder).get(), 0);
    monitor.removeRegistry(&listener);
    EXPECT_FALSE(monitor.isThreadMeantToRun());
}

TEST(FNMonitor, InstanceIsMadeOnFirstUseAndGoneAfterShutDown)
{
    FNMonitor* monitor = FNMonitor::instance();
    ASSERT_NE(monitor, nullptr);
    EXPECT_EQ(FNMonitor::instance(), monitor);
    FNMonitor::releaseInstance();
    // Checked only for being there, not for being a different object, since a new instance may
    // land at the old address.
    EXPECT_NE(FNMonitor::instance(), nullptr);

    // Shutting down is for good, so it happens in a child process, started afresh
    // since other tests leave threads behind.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child reports through its exit code: 0 when instance() gives null after the shutdown.
    // The instance of the parent process stays usable for other tests.
    EXPECT_EXIT(
        {
            FNMonitor::shutDown();
            std::exit(FNMonitor::instance() == nullptr ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

TEST(FNMonitor, RegistrationsOnOtherThreadsDuringDispatch)
{
    FNMonitor monitor;
    // Stays registered throughout, while the two transient listeners come and go around it.
    CountingListener steady;
    auto watched = nativePath("/w/x", kPathFolder);
    monitor.registerPath(&steady, watched.get(), 0);

    constexpr int kRounds = 300;
    std::atomic<bool> stop{false};
    // Built at its final size, because listeners with atomic fields cannot be moved by a growing
    // vector.
    std::vector<CountingListener> transient(2);
    std::vector<std::thread> threads;
    // The loop variable is a reference to the vector element, so what each thread captures stays
    // valid after its loop step.
    for (auto& listener : transient)
        threads.emplace_back(
            [&]
            {
                for (int i = 0; i < kRounds; ++i)
                {
                    monitor.registerPath(&listener, watched.get(), 0);
                    // Both threads use the same filter text, so adding or removing it may fail
                    // when the other was quicker. The results are left unchecked for that reason.
                    monitor.addExcludeFilter(u"*.tmp", false);
                    monitor.removeRegistry(&listener, watched.get());
                    monitor.removeExcludeFilter(u"*.tmp", false);
                }
            });
    std::thread dispatcher(
        [&]
        {
            auto message = pathChanged("/w/x");
            // The body runs before the condition is read, so there is at least one dispatch even
            // if the other threads finish before this one starts. The check on the steady listener
            // depends on it.
            do
            {
                monitor.notify(message.get());
                monitor.isExcluded(u"/w/x/a.tmp");
            } while (!stop);
        });
    // The registering threads are joined before the stop flag is set, so dispatching goes on until
    // their last round is done.
    for (auto& thread : threads)
        thread.join();
    stop = true;
    dispatcher.join();

    EXPECT_GT(steady.calls, 0);
    // Each transient listener was removed as often as it was registered, so only the steady one is
    // left.
    EXPECT_EQ(monitor.countListeners(), 1);
}

} // namespace
} // namespace Quelmarsh
