/*
 * Polls the modification times of watched archives and runs an archive's action once the changes
 * have settled. watch records a starting time; checkQyxsounds decides whether a check is due,
 * examine notes changes and collects due entries, and runActions calls their actions afterwards.
 * Once any change is noticed, checks come at the short interval until enough quiet ones have
 * passed, then return to the normal one.
 */
#include "media/content/manager/qyxsoundmonitorimp.h"

#include "base/fstring.h"
#include "framework/filesystem/paths/ipath.h"
#include "framework/services/logentry.h"
#include "media/content/manager/monitorenvironment.h"
#include "system/fs/fsaccess.h"
#include "system/fs/ifilesystem.h"

#include <chrono>

namespace Quelmarsh::QmMedia
{

namespace
{

using Base::Thread::FReadGuard;
using Base::Thread::FWriteGuard;

// The path object's text in UTF-8; empty when the path gives none.
Core::String textOf(IPath* path)
{
    if (!path) return {};
    char16 buffer[IPath::kPathBufferUnits] = {};
    if (path->getFullText(buffer) != kResultOk || buffer[0] == 0) return {};
    String text(buffer);
    if (!text.toMultiByte(kCP_Utf8)) return {};
    return Core::String(text.text8());
}

FS::Result<FS::TimePoint> modificationTimeOf(const Core::URI& uri)
{
    return FS::getFilesystem().lastModified(uri);
}

} // namespace

QyxSoundMonitorImp& QyxSoundMonitorImp::instance()
{
    // The environment's static object is complete before the monitor's, so at exit it is destroyed
    // after the monitor that refers to it.
    static QyxSoundMonitorImp monitor(serviceEnvironment());
    return monitor;
}

QyxSoundMonitorImp::QyxSoundMonitorImp(IMonitorEnvironment& environment)
    : environment(environment), lastCheck(environment.now())
{
}

Core::URI QyxSoundMonitorImp::uriOfPath(const Core::String& text)
{
    // setPath decodes "%XY"; an escaped '%' decodes back to itself.
    Core::String escaped;
    // A file named "50%25" is escaped to "50%2525", which setPath decodes back to "50%25";
    // unescaped it would become "50%".
    escaped.reserve(text.size());
    for (const char c : text)
        escaped += c == '%' ? Core::String("%25") : Core::String(1, c);
    Core::URI uri;
    uri.setPath(escaped);
    return uri;
}

bool QyxSoundMonitorImp::isWatched(const Core::URI& uri)
{
    FReadGuard guard(lock);
    for (const EntryHandle& entry : entries)
        if (entry->uri == uri) return true;
    return false;
}

void QyxSoundMonitorImp::watch(IPath* path, Action action)
{
    if (isStopped()) return;
    const Core::String text = textOf(path);
    if (text.empty()) return;
    Core::URI uri = uriOfPath(text);
    if (isWatched(uri)) return;
    // The disk is asked before the write lock is taken, so a slow file system does not hold up the
    // other users of the list.
    const auto time = modificationTimeOf(uri);
    if (!time) return;

    FWriteGuard guard(lock);
    // stop empties the list under this lock: once it has, nothing may join again.
    if (isStopped()) return;
    entries.push_back(std::make_shared<Entry>(std::move(uri), time.value(), std::move(action)));
}

void QyxSoundMonitorImp::stop()
{
    // Set before the list is emptied: a watch that gets the lock first has its entry dropped by
    // the swap, and one that gets it later sees the flag.
    stopped.store(true, std::memory_order_release);
    std::vector<EntryHandle> dropped;
    {
        FWriteGuard guard(lock);
        dropped.swap(entries);
    }
    // The entries (and their actions) go outside the lock, unless a check still holds them.
}

void QyxSoundMonitorImp::checkQyxsounds(ILogWriter* log)
{
    if (isStopped()) return;
    if (environment.isTerminating())
    {
        stop();
        return;
    }
    const FS::TimePoint now = environment.now();
    if (!environment.isFactorySetupDone())
    {
        // Moves along while the service is not set up, so the first real check comes a full
        // interval after the last of these calls.
        lastCheck = now;
        return;
    }
    // The difference is in microseconds and the interval in milliseconds: 9999999 gives 9999 and
    // waits, 10000000 gives 10000 and goes on.
    if ((now - lastCheck).count() / 1000 < currentInterval) return;

    runActions(examine(log), log);
}

std::vector<QyxSoundMonitorImp::EntryHandle> QyxSoundMonitorImp::examine(ILogWriter* log)
{
    // A read lock is enough although entries are changed below: it keeps the list itself stable,
    // and the fields written here are touched by the checking thread alone.
    FReadGuard guard(lock);
    for (const EntryHandle& entry : entries)
    {
        const auto time = modificationTimeOf(entry->uri);
        if (!time)
        {
            logPrintf(log, "QyxSoundMonitorImp::checkQyxsounds fails on checking '%s'\n",
                      entry->uri.toString().c_str());
            continue;
        }
        // Measured from the last noticed time, which a smaller step leaves as it was. Two steps of
        // one second therefore add up to 2000000 and count.
        if ((time.value() - entry->modificationTime).count() > 1999999)
        {
            logPrintf(log, "QyxSoundMonitorImp::checkQyxsounds noticed update of '%s'\n",
                      entry->uri.toString().c_str());
            entry->modificationTime = time.value();
            entry->updatePending = true;
            currentInterval = shortInterval;
            // One count serves the whole list, so a change to one archive also postpones the
            // pending actions of the others.
            checkCount = 0;
        }
    }

    std::vector<EntryHandle> due;
    if (currentInterval != normalInterval)
    {
        // The check that notices the change counts as 0 and the next as 1, so with quietChecks at
        // 10 the actions fall due at the tenth check after it.
        const int32 counted = checkCount++;
        if (counted >= quietChecks)
        {
            currentInterval = normalInterval;
            for (const EntryHandle& entry : entries)
                if (entry->updatePending)
                {
                    entry->updatePending = false;
                    due.push_back(entry);
                }
        }
    }
    // Read again after the disk work, so the next interval starts when this examination ends.
    lastCheck = environment.now();
    return due;
}

void QyxSoundMonitorImp::runActions(const std::vector<EntryHandle>& due, ILogWriter* log)
{
    for (const EntryHandle& entry : due)
    {
        // A stop since the check drops what has not run yet, as it drops the entries.
        if (isStopped()) return;
        logPrintf(log, "QyxSoundMonitorImp::checkQyxsounds trigger update for '%s'\n",
                  entry->uri.toString().c_str());
        // An entry may have been watched with an empty action, and calling that is avoided here.
        if (entry->action) entry->action();
    }
}

} // namespace Quelmarsh::QmMedia
