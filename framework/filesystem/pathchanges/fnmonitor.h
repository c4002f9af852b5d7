#pragma once

#include "base/flock.h"
#include "base/fthread.h"
#include "cm/cmarray.h"

#include <set>

namespace Quelmarsh
{

class FNListenerEntry;
class FNMonitor;
class FNPath;
class FNPathEntry;
class FPath;
class IFileSystemListener;
class ILogWriter;
class IPath;
class String;

// The thread the monitor may own. Nothing starts it: the monitor keeps no watch of
// the operating system's, so the thread has nothing to do.
class FNMonitorThread : public Base::Thread::FThread
{
public:
    explicit FNMonitorThread(FNMonitor& monitor) : FThread("File system monitor"), monitor(monitor) {}

    int32 run() override { return 0; }
    FNMonitor& getMonitor() const { return monitor; }

private:
    FNMonitor& monitor;
};

// The process-wide registry between file-system changes and the objects that want
// them. Listeners register paths; a message "PathChanged" that reaches notify calls
// every listener that registered the changed path, once each. Beside that it keeps
// the observer's exclude and include filters: wildcard patterns without case.
//
// One recursive lock guards everything: registrations, filters, the log writer and
// the thread. Listeners are called outside it, from a snapshot taken under it, on
// the thread that delivers the message, so a listener may register or remove paths
// from inside its call.
class FNMonitor : public CmObject
{
public:
    QM_DECLARE_CM_CLASS(FNMonitor, CmObject)

    FNMonitor();
    ~FNMonitor() override;
    FNMonitor(const FNMonitor&) = delete;
    FNMonitor& operator=(const FNMonitor&) = delete;

    // Made on first use; null for ever once the shut-down procedure has run. No
    // reference is added.
    static FNMonitor* instance();
    // Releases and forgets the instance; a later instance() makes a new one.
    static void releaseInstance();
    // The shut-down procedure "FNMonitor": releases the instance and ends its making.
    static bool shutDown();

    // Keeps a reference to the writer (null: no log) and releases the one before.
    void setLogWriter(ILogWriter* writer);

    // False for a null listener or path.
    bool registerPath(IFileSystemListener* listener, FNPath* path, int32 flags);
    // Logs and answers true; it records nothing, so the watched-path table stays empty.
    bool addPath(FNPath* path, int32 flags);
    // True when the path's last use went and its entry with it.
    bool removePath(FNPath* path);
    // Removes the listener's registrations of the path, or all of them for null. True
    // when the listener has none left and its entry went; false also for a listener
    // without entry.
    bool removeRegistry(IFileSystemListener* listener, FNPath* path = nullptr);
    // No reference added: valid while the registration stands.
    FNPathEntry* findPathEntry(const FPath* path);
    FNListenerEntry* findListenerEntry(IFileSystemListener* listener, bool create);
    int32 countListeners();

    // Filters. Texts compare without case; a text already in the chosen list is refused.
    bool addExcludeFilter(const char16* pattern, bool priority);
    bool removeExcludeFilter(const char16* pattern, bool priority);
    bool hasExcludeFilter(const char16* pattern, bool priority);
    bool addIncludeFilter(const char16* pattern);
    bool removeIncludeFilter(const char16* pattern);
    bool hasIncludeFilter(const char16* pattern);
    // Priority excludes win over includes, includes over normal excludes.
    bool isExcluded(const char16* text);
    // A pattern that matches exactly the path's text (its '*', '?' and '\' escaped)
    // and, when recursive, everything below the path as well.
    static void makeFilterPattern(IPath* path, bool recursive, String& pattern);

    // Acts on "PathChanged" only: 1 for every such message, 0 for others.
    int32 notify(FMessage* message) override;

    void startThread();
    void stopThread();
    bool isThreadMeantToRun();

private:
    bool addFilter(CmArray& list, const char16* pattern);
    bool removeFilter(CmArray& list, const char16* pattern);
    static bool holdsFilter(const CmArray& list, const char16* pattern);
    static bool anyMatches(const CmArray& list, const char16* text);
    void logFilterChange(const char8* operation, const char16* pattern, bool priority);

    static constexpr int32 kThreadWanted = 0x1;

    Base::Thread::FLock lock{"FLock"};
    int32 threadStarted = 0;
    CmArray listeners;                   // FNListenerEntry, owned
    std::set<FNPathEntry*> watchedPaths; // one reference each
    CmArray priorityExcludes;            // CmRegularExpression, owned
    CmArray excludes;
    CmArray includes;
    FNMonitorThread* thread = nullptr;
    ILogWriter* logWriter = nullptr;
};

} // namespace Quelmarsh
