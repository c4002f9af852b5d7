#include "framework/filesystem/archives/farchivemanager.h"
#include "framework/filesystem/paths/fnpath.h"
#include "media/database/mediadatabase.h"
#include "media/database/mediaurl.h"
#include "media/database/pooledtransaction.h"
#include "media/database/sqlite/sqlitestatement.h"
#include "media/database/volumeroots.h"
#include "media/service/varnholdaccess.h"
#include "media/service/volume.h"

#include <cstdio>

namespace Quelmarsh::QmMedia::MediaService
{

struct MediaDataBase::VolumeRow
{
    int32 id;
    int32 serial;
    std::string root;
    String name;
    int32 flags;
};

namespace
{

// The folder that holds "<root>/.quelmarsh/databases/<file>": the root of the volume
// the database file lies on, wherever that volume is mounted now.
FNPath* rootOfDatabaseFile(const FNPath* databasePath)
{
    if (!databasePath) return nullptr;
    FNPath* root = databasePath->clone();
    for (int32 level = 0; level < 3; ++level)
        root->removeLastName();
    return root;
}

std::string keyOf(FPath* root)
{
    return root ? root->toUtf8String() : std::string();
}

// The media URL of a volume's root: the archive URL of an archive volume, else the
// file URL of the volume's number.
std::string rootUrlOf(Volume& volume)
{
    FPath* root = volume.getRoot();
    if (FArchiveManager::isArchivePath(root)) return root->toUtf8String();
    char text[32];
    std::snprintf(text, sizeof text, "file://%x", static_cast<unsigned>(volume.getId()));
    return text;
}

} // namespace

std::vector<MediaDataBase::VolumeRow> MediaDataBase::readVolumeRows()
{
    std::vector<VolumeRow> rows;
    PooledTransaction transaction(database, true);
    if (!transaction) return rows;
    Sqlite::Query query(transaction.get(), "SELECT id, serial, root, name, flags FROM volumes", true);
    while (query.step())
    {
        VolumeRow row{query.getInt(0), query.getInt(1), query.getText(2), String(), query.getInt(4)};
        query.getString(3, row.name);
        rows.push_back(std::move(row));
    }
    return rows;
}

void MediaDataBase::mergeVolumeRows(const std::vector<VolumeRow>& rows)
{
    for (const VolumeRow& row : rows)
    {
        auto volume = owned(new Volume);
        volume->setId(row.id);
        volume->setSerial(row.serial);
        volume->setFlags(row.flags);
        volume->setName(row.name);
        FNPath* root = (row.flags & Volume::kHoldsDatabaseFile) ? rootOfDatabaseFile(path)
                                                                : FNPath::newFolderFromUtf8(row.root);
        volume->setRoot(root);
        if (root) root->release();
        volumeIdCounter = std::max(volumeIdCounter, row.id);
        volumes.try_emplace(keyOf(root), std::move(volume));
    }
}

void MediaDataBase::readVolumes()
{
    // Read before the lock is taken, so that lookups wait only for the swap.
    const std::vector<VolumeRow> rows = readVolumeRows();
    Base::Thread::FGuard guard(volumeLock);
    volumes.clear();
    volumeIdCounter = 0;
    mergeVolumeRows(rows);
}

Volume* MediaDataBase::getVolumeForRoot(FPath* root, bool create)
{
    return getVolume(keyOf(root).c_str(), create);
}

Volume* MediaDataBase::getVolume(const char8* key, bool create)
{
    const std::string_view text = key ? key : "";
    Base::Thread::FGuard guard(volumeLock);
    if (auto found = volumes.find(text); found != volumes.end()) return found->second.get();
    if (!create) return nullptr;
    FNPath* root = FNPath::newFolderFromUtf8(std::string(text));
    Volume* volume = createVolume(root, 0);
    root->release();
    return volume;
}

Volume* MediaDataBase::createVolume(FPath* root, int32 flags)
{
    Base::Thread::FGuard guard(volumeLock);
    // A root that has a volume keeps it: callers may hold it borrowed.
    if (auto found = volumes.find(keyOf(root)); found != volumes.end()) return found->second.get();
    auto volume = root ? owned(new Volume(*root)) : owned(new Volume);
    volume->setId(++volumeIdCounter);
    volume->setFlags((volume->getFlags() & ~Volume::kHoldsDatabaseFile) |
                     (flags & Volume::kHoldsDatabaseFile));
    Volume* borrowed = volume.get();
    volumes.emplace(keyOf(root), std::move(volume));
    if (writer) writer->queueAddVolume(borrowed);
    return borrowed;
}

Volume* MediaDataBase::getVolumeById(int32 id)
{
    auto find = [this, id]() -> Volume*
    {
        for (auto& [key, volume] : volumes)
            if (volume->getId() == id) return volume.get();
        return nullptr;
    };
    {
        Base::Thread::FGuard guard(volumeLock);
        if (Volume* volume = find()) return volume;
    }
    bool shared = false;
    {
        VarnholdAccess access;
        shared = access.getConfigFlag("VH_LOCAL_DB_SHARED");
    }
    if (!shared) return nullptr;
    // Another process may have added volumes to the shared file. The refresh only adds:
    // volumes callers hold stay valid, those still queued for the file stay known, and
    // the counter never goes back below an id handed out.
    const std::vector<VolumeRow> rows = readVolumeRows();
    Base::Thread::FGuard guard(volumeLock);
    mergeVolumeRows(rows);
    return find();
}

FPath* MediaDataBase::getVolumeRoot(FPath* queried)
{
    if (!queried) return nullptr;
    // The map has no order to speak of; where roots nest ("/" and "/Volumes/X"), the
    // innermost is the volume the path lies on.
    Base::Thread::FGuard guard(volumeLock);
    FPath* innermost = nullptr;
    for (auto& [key, volume] : volumes)
    {
        FPath* root = volume->getRoot();
        if (!root || (FPath::compare(root, queried, false) != 0 && !queried->isDescendantOf(root))) continue;
        if (!innermost || root->getFullLength() > innermost->getFullLength()) innermost = root;
    }
    return innermost;
}

bool MediaDataBase::assignVolumeIds()
{
    PooledTransaction transaction(database, false);
    Base::Thread::FGuard guard(volumeLock);
    bool assigned = true;
    for (auto& [key, volume] : volumes)
    {
        if (!volume->getRoot()) continue;
        if (!transaction) return false;
        MediaUrl below(rootUrlOf(*volume).c_str(), this);
        below.toGlobChildren(true);
        Sqlite::Transaction update(transaction.get(), "Update media set volume_id=? WHERE url GLOB ?", true);
        update.bindInt(1, volume->getId());
        update.bindText(2, below.getText().c_str());
        if (!update.execute()) assigned = false;
    }
    return assigned;
}

void MediaDataBase::readSpecialLocations(Sqlite::Connection* connection)
{
    Sqlite::Query query(connection, "SELECT url FROM special_locations", true);
    while (query.step())
    {
        MediaUrl url(query.getText(0), this);
        if (FNPath* location = url.toPath(kPathFolder)) specialLocations.add(location);
    }
}

bool MediaDataBase::isInSpecialLocation(FPath* queried) const
{
    if (!queried) return false;
    for (int32 index = 0; index < specialLocations.getCount(); ++index)
    {
        auto* location = static_cast<FPath*>(specialLocations.at(index));
        if (FPath::compare(location, queried, false) == 0 || queried->isDescendantOf(location)) return true;
    }
    return false;
}

bool MediaDataBase::isOnKnownVolume(FPath* queried)
{
    if (!queried) return false;
    const std::string root = VolumeRoots::instance().rootOf(queried->toUtf8String());
    return !root.empty() && getVolume(root.c_str(), false) != nullptr;
}

bool MediaDataBase::coversPath(FPath* queried)
{
    return isInSpecialLocation(queried) || isOnKnownVolume(queried);
}

} // namespace Quelmarsh::QmMedia::MediaService
