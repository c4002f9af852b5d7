// Cancelling, suspending and waiting on the file-system cache's threads.
#include "framework/services/logentry.h"
#include "media/service/scanning/filesystemcache.h"
#include "media/service/scanning/scanrequestparts.h"

namespace Quelmarsh::QmMedia::MediaService
{

// Cancels the path's work on the three scanner threads and each client's lookup thread, then waits
// for them to finish with it. True means that every wait succeeded, with missing threads counting
// as finished; false comes at the first failed wait, and the threads after it are not waited on.
bool FileSystemCache::stopScanning(IPath* path)
{
    logPrintf(logWriter, "FileSystemCache::stopScanning [%s]\n", pathTextUtf8(path).c_str());
    struct Waited
    {
        SharedWorker<ScanWorkerThread>::Pin thread;
        const char8* failure;
    };
    // Filled once, so both loops below work on the same threads even if a slot or the client list
    // changes meanwhile.
    std::vector<Waited> threads = {
        {scanner.get(), "FileSystemCache::stopScanning ... scannerThread->waitFinishedOn (path) == false\n"},
        {factoryScanner.get(),
         "FileSystemCache::stopScanning ... factoryScannerThread->waitFinishedOn (path) == false\n"},
        {urgentScanner.get(),
         "FileSystemCache::stopScanning ... urgentScannerThread->waitFinishedOn (path) == false\n"}};
    for (const IPtr<ClientEntry>& entry : clientEntries())
        threads.push_back(
            {entry->lookupThread.get(),
             "FileSystemCache::stopScanning ... lookupThread->waitFinishedOn->waitFinishedOn (path) == "
             "false\n"});

    // Cancelling everywhere before the first wait lets the threads wind down side by side. In a
    // single loop, a failed wait would leave the later threads without their cancel.
    for (const Waited& waited : threads)
        if (waited.thread) waited.thread->cancelWorkOn(path);
    for (const Waited& waited : threads)
    {
        if (!waited.thread || waited.thread->waitFinishedOn(path)) continue;
        logPrintf(logWriter, "%s", waited.failure);
        return false;
    }
    logPrintf(logWriter, "FileSystemCache::stopScanning - OK\n");
    return true;
}

// Takes in the scanners and the clients' lookup threads but not their collect threads. A thread
// that does not exist is skipped, not made.
void FileSystemCache::stopScanningOnAllThreads()
{
    if (terminated) return;
    const std::pair<SharedWorker<ScanWorkerThread>*, const char8*> scanners[] = {
        {&scanner, "FileSystemCache::stopScanningOnAllThreads ... scannerThread->suspend ()\n"},
        {&factoryScanner, "FileSystemCache::stopScanningOnAllThreads ... factoryScannerThread->suspend ()\n"},
        {&urgentScanner, "FileSystemCache::stopScanningOnAllThreads ... urgentScannerThread->suspend ()\n"}};
    for (const auto& [slot, line] : scanners)
    {
        auto thread = slot->get();
        if (!thread) continue;
        logPrintf(logWriter, "%s", line);
        thread->suspendAndCancelCurrent();
    }
    for (const IPtr<ClientEntry>& entry : clientEntries())
    {
        auto thread = entry->lookupThread.get();
        if (!thread) continue;
        logPrintf(logWriter,
                  "FileSystemCache::stopScanningOnAllThreads ... [0x%llx] lookupThread->suspend ()\n",
                  static_cast<unsigned long long>(entry->key));
        thread->suspendAndCancelCurrent();
    }
}

// Asks the shared scanners first, then the lookup threads, and hands back the first nonzero answer
// unchanged. If the scanners answer 0, 0 and 2, the result is 2 and no lookup thread is asked.
int32 FileSystemCache::workInProgress(FWorkClass* item)
{
    for (SharedWorker<ScanWorkerThread>* slot : {&scanner, &factoryScanner, &urgentScanner})
        if (auto thread = slot->get())
            if (const int32 answer = thread->hasOtherWork(item); answer != 0) return answer;
    for (const IPtr<ClientEntry>& entry : clientEntries())
        if (auto thread = entry->lookupThread.get())
            if (const int32 answer = thread->hasOtherWork(item); answer != 0) return answer;
    return 0;
}

} // namespace Quelmarsh::QmMedia::MediaService
