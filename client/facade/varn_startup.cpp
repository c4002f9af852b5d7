#include "client/facade/normalisedpathtext.h"
#include "client/facade/varn.h"

#include <atomic>
#include <system_error>

namespace Quelmarsh::Obrinet
{
namespace
{

constexpr const char16* kVersionStatus = u"Varnhold Version: 1.3.100.79";

std::atomic<bool> taskStartFails{false};

// The requests queued before the content initialisation ended, handed to the task.
struct StartupWork
{
    Zentrome::ContentArchiveList imports;
    Zentrome::IncludeArgsList includes;
};

std::shared_future<void> startTask(std::function<void()> body)
{
    try
    {
        if (taskStartFails)
            throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
        return std::async(std::launch::async, std::move(body)).share();
    }
    catch (const std::system_error& error)
    {
        throw std::system_error(error.code(), "thread constructor failed");
    }
}

const char8* textOrEmpty(const char8* text)
{
    return text ? text : "";
}

} // namespace

void Varn::failTaskStartForTests(bool fail)
{
    taskStartFails = fail;
}

void Varn::onContentInitStart()
{
    IPtr<Client> link = currentConnection();
    Zentrome::RVarn* remote = remoteOf(link.get());
    bool reachable = remote != nullptr;
    if (reachable)
    {
        Zentrome::RawAttributeRecordList records;
        {
            Base::Thread::FGuard guard(stateLock);
            records = registeredAttributes;
        }
        auto answered = remote->registerAttributeList(records);
        reachable = link->awaitAnswer(*answered);
    }
    if (link && link->isConnected())
    {
        // The handler is in place before the puller's thread starts: the first message
        // may come back at once, and one delivered without a handler is lost.
        const bool starting = !messagePuller;
        if (starting) messagePuller = owned(new MessagePuller());
        messagePuller->setHandler(ServerMessageHandler(messageParts()));
        if (starting) messagePuller->initialize(link.get());
    }
    log("Varn::onContentInitStart\n");
    tellObservers([](QmMedia::IVarnholdObserver& observer) { observer.onStatusMessageAvailable(kVersionStatus); });
    // After a lost server the second call would only wait for the loss again.
    if (reachable)
    {
        auto answered = remote->onContentInitStart();
        link->awaitAnswer(*answered);
    }
    tellObservers([](QmMedia::IVarnholdObserver& observer) { observer.onContentInitStart(); });
}

void Varn::onContentInitEnd()
{
    log("Varn::onContentInitEnd\n");
    IPtr<Client> link = currentConnection();
    auto work = std::make_shared<StartupWork>();
    std::shared_future<void> earlier;
    {
        // Lists, task and flag change together: an include or import made meanwhile
        // is either in the lists the task takes or, once the flag is set, sent at once.
        Base::Thread::FGuard guard(stateLock);
        work->imports.swap(pendingImports);
        work->includes.swap(pendingIncludes);
        try
        {
            std::shared_future<void> task = startTask(
                [link, work]
                {
                    Zentrome::RVarn* remote = remoteOf(link.get());
                    if (!remote) return;
                    if (!work->imports.empty())
                    {
                        auto answered = remote->importMetaDataList(work->imports);
                        if (!link->awaitAnswer(*answered)) return;
                    }
                    if (!work->includes.empty())
                    {
                        auto answered = remote->includeList(work->includes);
                        if (!link->awaitAnswer(*answered)) return;
                    }
                    auto answered = remote->onContentInitEnd();
                    link->awaitAnswer(*answered);
                });
            earlier = std::exchange(startupTask, std::move(task));
        }
        catch (const std::system_error&)
        {
            // Nothing was appended meanwhile: the lock is held.
            pendingImports.swap(work->imports);
            pendingIncludes.swap(work->includes);
            throw;
        }
        contentInitEnded = true;
    }
    if (earlier.valid()) earlier.wait();
    tellObservers([](QmMedia::IVarnholdObserver& observer) { observer.onContentInitEnd(); });
}

void Varn::_waitReady()
{
    std::shared_future<void> task;
    {
        Base::Thread::FGuard guard(stateLock);
        task = startupTask;
    }
    if (!task.valid() || task.wait_for(std::chrono::seconds(0)) == std::future_status::ready) return;
    log("Varn::_waitReady\n");
    // The task's own waits end when the server goes.
    task.wait();
    log("Varn::_waitReady done\n");
}

void Varn::include(IPath* path, bool forceRescan, bool urgent, bool synchronous, bool factoryScan,
                   bool quickRescan, bool contentUpdate)
{
    const Core::String text = pathTextOf(path);
    log("Varn::include %s\n", text.c_str());
    const bool flags[] = {forceRescan, urgent, synchronous, factoryScan, quickRescan, contentUpdate};
    uint64 word = 0;
    for (size_t bit = 0; bit < std::size(flags); ++bit)
        if (flags[bit]) word |= uint64(1) << bit;
    Zentrome::EncodedString uri(normalisedPathText(text));
    IPtr<Client> link;
    {
        Base::Thread::FGuard guard(stateLock);
        if (!contentInitEnded)
        {
            pendingIncludes.push_back({std::move(uri), word});
            return;
        }
        link = connection;
    }
    if (Zentrome::RVarn* remote = remoteOf(link.get())) remote->include(uri, int64(word));
}

void Varn::importMetaData(const QmMedia::LibraryImportRecord& library)
{
    Zentrome::ContentArchive archive;
    archive.versionMajor = library.versionMajor;
    archive.versionMinor = library.versionMinor;
    archive.metaDataUpdateFlags = int64(library.metaDataUpdateFlags);
    archive.guid.raw = textOrEmpty(library.guid);
    archive.libraryPath.raw = textOrEmpty(library.libraryPath);
    archive.libraryName.raw = textOrEmpty(library.libraryName);
    archive.libraryFamilyName.raw = textOrEmpty(library.libraryFamilyName);
    archive.libraryManfacturer.raw = textOrEmpty(library.libraryManfacturer);
    archive.libraryBasePath.raw = textOrEmpty(library.libraryBasePath);
    archive.protocol.raw = textOrEmpty(library.protocol);
    log("Varn::importMetaData (versionMajor=%d, versionMinor=%d, metaDataUpdateFlags=%llu, guid=%s, "
        "libraryPath=%s, libraryName=%s, libraryFamilyName=%s, libraryManfacturer=%s, libraryBasePath=%s, "
        "protocol=%s, )\n",
        int(archive.versionMajor), int(archive.versionMinor), (unsigned long long)library.metaDataUpdateFlags,
        archive.guid.raw.c_str(), archive.libraryPath.raw.c_str(), archive.libraryName.raw.c_str(),
        archive.libraryFamilyName.raw.c_str(), archive.libraryManfacturer.raw.c_str(),
        archive.libraryBasePath.raw.c_str(), archive.protocol.raw.c_str());
    IPtr<Client> link;
    {
        Base::Thread::FGuard guard(stateLock);
        if (!contentInitEnded)
        {
            pendingImports.push_back(std::move(archive));
            return;
        }
        link = connection;
    }
    if (Zentrome::RVarn* remote = remoteOf(link.get()))
    {
        auto answered = remote->importMetaData(archive);
        link->awaitAnswer(*answered);
    }
}

} // namespace Quelmarsh::Obrinet
