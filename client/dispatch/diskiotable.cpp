/*
 * Looks up a volume's disk thread by mount path and makes it on the first request, with one lock
 * over lookup and creation so that two callers cannot make two threads for one path.
 */
#include "client/dispatch/diskiotable.h"

namespace Quelmarsh::Dispatcher::Detail
{

std::unique_ptr<DiskIOTable> DiskIOTable::create()
{
    std::unique_ptr<DiskIOTable> table(new DiskIOTable());
    table->tableLock = Threading::Mutex::create();
    if (!table->tableLock) return nullptr;
    return table;
}

DiskIOTable::~DiskIOTable()
{
    while (!volumes.empty())
        volumes.pop_back();
}

DiskIO* DiskIOTable::threadForVolume(const Core::String& mountPath)
{
    const Threading::MutexGuard guard(*tableLock);
    for (const auto& entry : volumes)
    {
        if (entry.mountPath == mountPath) return entry.diskIO.get();
    }
    auto diskIO = DiskIO::create(mountPath);
    if (!diskIO) return nullptr;
    volumes.push_back(Entry{mountPath, std::move(diskIO)});
    // The pointer stays good when the vector grows, because an entry moves only its unique_ptr and
    // not the DiskIO.
    return volumes.back().diskIO.get();
}

std::vector<Core::String> DiskIOTable::names()
{
    const Threading::MutexGuard guard(*tableLock);
    std::vector<Core::String> names;
    for (const auto& entry : volumes)
        names.push_back(entry.diskIO->name());
    return names;
}

} // namespace Quelmarsh::Dispatcher::Detail
