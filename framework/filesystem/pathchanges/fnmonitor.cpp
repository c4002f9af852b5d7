/*
 * Connects changes on disk with the listeners that asked for them. Registration works on two
 * tables, the watched paths with their use counts and the listeners with their paths; notify takes
 * a "PathChanged" message and calls the listeners whose entry matches the changed path. The member
 * lock covers the tables, the log writer and the thread state, and must be re-entrant, since
 * methods that hold it call others that take it. The single instance has its own lock and is not
 * created again after shutDown.
 */
#include "framework/filesystem/pathchanges/fnmonitor.h"

#include "base/onetimeprocedure.h"
#include "framework/filesystem/pathchanges/filesystemchange.h"
#include "framework/filesystem/pathchanges/fnmonitorentries.h"
#include "framework/filesystem/pathchanges/ifilesystemlistener.h"
#include "framework/filesystem/paths/fnpath.h"
#include "framework/services/fmessage.h"
#include "framework/services/fmessenger.h"
#include "framework/services/ilogwriter.h"
#include "framework/services/logentry.h"

#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

namespace Quelmarsh
{

using Base::Thread::FGuard;

MetaClass FNMonitor::metaClassRecord("FNMonitor", &createCmObject<FNMonitor>, nullptr,
                                     &CmObject::metaClassRecord);

namespace
{

std::mutex instanceLock; // guards the two below
FNMonitor* theInstance = nullptr;
bool monitorShutDown = false;

OneTimeProcedure monitorShutdownProcedure(false, &FNMonitor::shutDown, "FNMonitor", 25);

// Null gives an empty text, so the methods can log their arguments before they check them.
std::string textOf(const FPath* path)
{
    return path ? path->toUtf8String() : std::string();
}

unsigned long long addressOf(const void* listener)
{
    return reinterpret_cast<uintptr_t>(listener);
}

} // namespace

FNMonitor* FNMonitor::instance()
{
    std::lock_guard guard(instanceLock);
    // Null after shutDown, which callers must expect. No reference is added for the caller, so the
    // pointer is only borrowed.
    if (!theInstance && !monitorShutDown) theInstance = new FNMonitor;
    return theInstance;
}

void FNMonitor::releaseInstance()
{
    FNMonitor* released = nullptr;
    {
        // The pointer is taken out under the lock but released after it, so the destructor does
        // not run with instanceLock held.
        std::lock_guard guard(instanceLock);
        released = theInstance;
        theInstance = nullptr;
    }
    if (released) released->release();
}

bool FNMonitor::shutDown()
{
    {
        std::lock_guard guard(instanceLock);
        // Set before the release; otherwise an instance() call in between could create a new
        // monitor that this shutdown would miss.
        monitorShutDown = true;
    }
    releaseInstance();
    return true;
}

FNMonitor::FNMonitor()
{
    listeners.setOwnership(CmContainer::kOwned);
    priorityExcludes.setOwnership(CmContainer::kOwned);
    excludes.setOwnership(CmContainer::kOwned);
    includes.setOwnership(CmContainer::kOwned);
}

FNMonitor::~FNMonitor()
{
    {
        FGuard guard(lock);
        // Each round takes one entry out, so the loop ends. With a useCount of 3, removePath only
        // lowers it to 2 and returns false, and the entry is then dropped here whatever its count.
        while (!watchedPaths.empty())
        {
            FNPathEntry* entry = *watchedPaths.begin();
            if (!removePath(entry->getPath()))
            {
                watchedPaths.erase(entry);
                entry->release();
            }
        }
    }
    if (threadStarted & kThreadWanted) stopThread();
    // Messages still posted for this object must not arrive once it is gone.
    if (gMessenger) gMessenger->cancelPosted(this);
    setLogWriter(nullptr);
}

void FNMonitor::setLogWriter(ILogWriter* writer)
{
    FGuard guard(lock);
    if (writer == logWriter) return;
    if (writer) writer->addRef();
    if (logWriter) logWriter->release();
    logWriter = writer;
}

// Registration

bool FNMonitor::registerPath(IFileSystemListener* listener, FNPath* path, int32 flags)
{
    FGuard guard(lock);
    logPrintf(logWriter, "FNMonitor::registerPath [listener (%llXh), flags:(%d)] (%s)\n", addressOf(listener),
              flags, textOf(path).c_str());
    if (!listener || !path) return false;
    // A path equal to one already watched only raises that entry's count; the flags of this call
    // matter just for a path that is new to the table.
    if (FNPathEntry* entry = findPathEntry(path))
        ++entry->useCount;
    else
        addPath(path, flags);
    findListenerEntry(listener, true)->getPaths().add(path);
    return true;
}

bool FNMonitor::addPath(FNPath* path, int32 flags)
{
    FGuard guard(lock);
    logPrintf(logWriter, "FNMonitor::addPath [flags:(%d)] (%s)\n", flags, textOf(path).c_str());
    return true;
}

bool FNMonitor::removePath(FNPath* path)
{
    FGuard guard(lock);
    logPrintf(logWriter, "FNMonitor::removePath (%s)\n", textOf(path).c_str());
    FNPathEntry* entry = findPathEntry(path);
    if (!entry) return false;
    // Compares the count before lowering it: 2 becomes 1 and false is returned, 1 becomes 0 and
    // the entry goes. False therefore means either an unknown path or one still in use.
    if (entry->useCount-- != 1) return false;
    watchedPaths.erase(entry);
    entry->release();
    return true;
}

bool FNMonitor::removeRegistry(IFileSystemListener* listener, FNPath* path)
{
    bool entryRemoved = false;
    bool tableEmpty = false;
    {
        FGuard guard(lock);
        logPrintf(logWriter, "FNMonitor::removeRegistry [listener (%llXh)] (%s)\n", addressOf(listener),
                  textOf(path).c_str());
        FNListenerEntry* entry = findListenerEntry(listener, false);
        if (!entry) return false;
        CmArray& paths = entry->getPaths();
        // Goes backwards because removeAt shifts the elements behind i, which have been visited
        // already.
        for (int32 i = paths.getCount() - 1; i >= 0; --i)
        {
            // A null path skips the comparison, so all paths of the listener are removed and its
            // entry with them.
            if (path && !paths.at(i)->isEqual(path)) continue;
            // Has to come before removeAt, since the array may hold the reference that keeps this
            // path alive.
            removePath(static_cast<FNPath*>(paths.at(i)));
            paths.removeAt(i);
        }
        if (paths.isEmpty())
        {
            listeners.remove(entry);
            entryRemoved = true;
        }
        tableEmpty = watchedPaths.empty();
    }
    // Decided by the table of all listeners' paths, not by this listener's alone. When no thread
    // exists, stopThread just clears the flag.
    if (tableEmpty) stopThread();
    return entryRemoved;
}

FNPathEntry* FNMonitor::findPathEntry(const FPath* path)
{
    if (!path) return nullptr;
    FGuard guard(lock);
    for (FNPathEntry* entry : watchedPaths)
        if (entry->getPath() && entry->getPath()->isEqual(path)) return entry;
    return nullptr;
}

FNListenerEntry* FNMonitor::findListenerEntry(IFileSystemListener* listener, bool create)
{
    FGuard guard(lock);
    for (int32 i = 0; i < listeners.getCount(); ++i)
    {
        auto* entry = static_cast<FNListenerEntry*>(listeners.at(i));
        // Listeners are told apart by address, and a new entry is made only when none matches, so
        // each has one entry that collects its paths.
        if (entry->getListener() == listener) return entry;
    }
    if (!create) return nullptr;
    auto* entry = new FNListenerEntry(listener);
    listeners.add(entry);
    return entry;
}

int32 FNMonitor::countListeners()
{
    FGuard guard(lock);
    return listeners.getCount();
}

// Dispatch

int32 FNMonitor::notify(FMessage* message)
{
    // 0 means the message is of another kind. Past this line the answer is 1, even when the change
    // is unusable or no listener matches.
    if (!message || !message->isMessage("PathChanged")) return 0;
    CmObject* object = message->getObject("change");
    if (!object || !object->isTypeOf("FileSystemChange")) return 1;
    FNPath* changed = static_cast<FileSystemChange*>(object)->getPath();
    if (!changed) return 1;

    // Listeners run outside the lock, so that they may register and remove paths.
    std::vector<IFileSystemListener*> called;
    {
        FGuard guard(lock);
        for (int32 i = 0; i < listeners.getCount(); ++i)
        {
            auto* entry = static_cast<FNListenerEntry*>(listeners.at(i));
            // Asked once per listener, so one with several matching paths is still called once. A
            // listener added during the calls below has to wait for the next change.
            if (entry->getListener() && entry->matches(changed)) called.push_back(entry->getListener());
        }
    }
    std::string line = "FNMonitor::notify listeners:";
    for (IFileSystemListener* listener : called)
    {
        listener->onPathChanged(static_cast<FileSystemChange*>(object));
        // Large enough: two leading characters, up to 16 hex digits for a 64-bit address, two
        // closing characters and the terminator make 21.
        char address[32];
        std::snprintf(address, sizeof address, " [%llXh]", addressOf(listener));
        line += address;
    }
    FGuard guard(lock);
    logPrintf(logWriter, "%s\n", line.c_str());
    return 1;
}

// The thread

void FNMonitor::startThread()
{
    FGuard guard(lock);
    // Sets only its own bit, and does so even when a thread exists, which is then kept and not
    // started twice.
    threadStarted |= kThreadWanted;
    if (thread) return;
    thread = new FNMonitorThread(*this);
    thread->setPriority(0);
    thread->start();
}

void FNMonitor::stopThread()
{
    FGuard guard(lock);
    threadStarted &= ~kThreadWanted;
    if (!thread) return;
    if (!thread->join()) thread->cancel();
    delete thread;
    // Lets a later startThread create a new thread and makes a repeated stop return early.
    thread = nullptr;
}

bool FNMonitor::isThreadMeantToRun()
{
    FGuard guard(lock);
    return (threadStarted & kThreadWanted) != 0;
}

} // namespace Quelmarsh
