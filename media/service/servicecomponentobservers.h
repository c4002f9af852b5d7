#pragma once

#include "base/funknown.h"
#include "core/ireference.h"
#include "media/model/itlist.h"

#include <string>
#include <utility>
#include <vector>

namespace Quelmarsh
{
class IPath;
} // namespace Quelmarsh

namespace Quelmarsh::QmMedia
{
class IDataBaseChangeItem;
class IMedium;
class IPathState;
} // namespace Quelmarsh::QmMedia

// What the media service's own parts tell the facade.
namespace Quelmarsh::QmMedia::MediaService
{

class IDatabaseInstance;

// The changes of one media database, told by its writer. Every notice has a body that
// does nothing, so an observer overrides only what it needs.
class IDataBaseObserver : public FUnknown
{
public:
    static constexpr FUID iid{0xE7311A31, 0x1D4B4A1C, 0xAF75C0B8, 0x256636FA};

    // The items the writer committed in one cycle.
    virtual void onWorkDone(ITConstList<IDataBaseChangeItem>* /*changes*/) {}
    // The database is being destroyed.
    virtual void onDatabaseClosed(IDatabaseInstance* /*database*/) {}
    // A medium handed out by database service work.
    virtual void onDataBaseServiceTask(IMedium* /*medium*/) {}
    // The writer's queue changed; told with every change list, empty ones too.
    virtual void onWriterQueueChanged() {}
    // The writer could not store rows: the folders that list them, each with how many
    // times its rows failed so far, and why (a sentence naming the catalogue file).
    // Told on the writer thread.
    virtual void onRowsNotStored(const char8* /*reason*/,
                                 const std::vector<std::pair<std::string, int32>>& /*folders*/)
    {
    }

protected:
    ~IDataBaseObserver() = default;
};

// The scanning front end's notices.
class IFileSystemCacheObserver : public FUnknown
{
public:
    static constexpr FUID iid{0x0A0DC603, 0xC7E7485E, 0x905776CE, 0x3F9154BF};

    // A scan inserted or updated the medium.
    virtual void onMediumChanged(IMedium* medium) = 0;
    // Scanning became busy or idle.
    virtual void onScanQueueChanged(bool busy) = 0;
    // A factory scan of the path was queued.
    virtual void onFactoryScanTriggered(IPath* path) = 0;

protected:
    ~IFileSystemCacheObserver() = default;
};

// The scan states that changed.
class IScanStateObserver : public virtual Core::IReference
{
public:
    ~IScanStateObserver() override = default;
    virtual void onSetScanState(ITConstList<IPathState>* changed) = 0;
};

// The commit queue's length changed.
class ICommitSchedulerObserver : public virtual Core::IReference
{
public:
    ~ICommitSchedulerObserver() override = default;
    virtual void onCommitQueueChanged() = 0;
};

} // namespace Quelmarsh::QmMedia::MediaService
