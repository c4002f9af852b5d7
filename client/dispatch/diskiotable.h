#pragma once

#include "client/dispatch/diskio.h"
#include "core/string.h"
#include "system/threading/mutex.h"

#include <memory>
#include <vector>

namespace Quelmarsh::Dispatcher::Detail
{

// The disk-IO threads of a run loop, one per volume mount path, made on first
// use and kept until the table goes; then stopped, the last made first.
class DiskIOTable
{
public:
    // Null when the table's lock cannot be made.
    static std::unique_ptr<DiskIOTable> create();
    ~DiskIOTable();
    DiskIOTable(const DiskIOTable&) = delete;
    DiskIOTable& operator=(const DiskIOTable&) = delete;

    // The thread of the volume with exactly this mount path (empty: volumes that
    // could not be read share one), made when missing. Null when it cannot be made.
    DiskIO* threadForVolume(const Core::String& mountPath);

    // The threads' full names in the order they were made.
    std::vector<Core::String> names();

private:
    struct Entry
    {
        Core::String mountPath;
        std::unique_ptr<DiskIO> diskIO;
    };

    DiskIOTable() = default;

    std::vector<Entry> volumes;
    std::unique_ptr<Threading::Mutex> tableLock;
};

} // namespace Quelmarsh::Dispatcher::Detail
