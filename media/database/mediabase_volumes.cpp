/*
 * Finds databases on external volumes and mounts those the user accepts, keeping a list of ignored
 * volumes in the settings. mountExternalDatabases chooses volume kinds by configuration flag, and
 * mountVolumes skips ignored roots and those without a database file. confirmVolumeDatabase then
 * settles the case that the local database already holds media of that volume, and its answer may
 * change the ignored list for later openings.
 */
#include "cm/cmlinkedlist.h"
#include "framework/filesystem/native/fnfilesystem.h"
#include "framework/filesystem/native/platform/volumes.h"
#include "framework/filesystem/paths/fnpath.h"
#include "framework/services/fdefaults.h"
#include "framework/services/fglobaldefaultpool.h"
#include "framework/services/hostservices.h"
#include "media/database/mediabase.h"
#include "media/service/hostservice.h"
#include "media/service/varnholdaccess.h"

#include <mutex>

namespace Quelmarsh::QmMedia::MediaService
{

namespace
{

// The settings pool serves one thread at a time; the ignored list is reached from
// the opening and from the partition tasks.
std::mutex ignoredListMutex;

// Null if the settings pool or its group is missing, or if there is no list yet and create is
// false. Callers must hold ignoredListMutex for as long as they use the list.
CmLinkedList* ignoredList(bool create)
{
    FDefaults* group = gDefaultPool ? gDefaultPool->getDefaults(MediaBase::kSettingsGroup, 0, true) : nullptr;
    if (!group) return nullptr;
    auto* list = dynamic_cast<CmLinkedList*>(group->getList(MediaBase::kIgnoredDatabasesKey, "CmLinkedList"));
    if (list || !create) return list;
    list = new CmLinkedList;
    // The list owns its entries, which is why setDatabaseIgnored adds a clone and not the caller's
    // path.
    list->setOwnership(CmContainer::kOwned);
    group->setObject(MediaBase::kIgnoredDatabasesKey, list);
    return list;
}

FPath* findPath(const CmLinkedList& list, FPath* root)
{
    for (int32 i = 0, count = list.getCount(); i < count; ++i)
        if (auto* entry = dynamic_cast<FPath*>(list.at(i)); entry && FPath::compare(entry, root, false) == 0)
            return entry;
    return nullptr;
}

String translated(const char16* text)
{
    String result(text);
    VarnholdAccess access;
    access.translate(text, result);
    return result;
}

bool configFlag(const char8* key)
{
    VarnholdAccess access;
    return access.getConfigFlag(key);
}

} // namespace

// Adding does not look for an existing entry, and removing takes out just the first match. A root
// added twice therefore stays ignored after one removal.
void MediaBase::setDatabaseIgnored(FPath* root, bool ignored)
{
    if (!root) return;
    std::lock_guard guard(ignoredListMutex);
    // The list is created only when something is to be added; a removal with no list has nothing
    // to do.
    CmLinkedList* list = ignoredList(ignored);
    if (!list) return;
    if (ignored)
        list->add(root->clone());
    else if (FPath* entry = findPath(*list, root))
        list->remove(entry);
}

bool MediaBase::isDatabaseIgnored(FPath* root)
{
    if (!root) return false;
    std::lock_guard guard(ignoredListMutex);
    CmLinkedList* list = ignoredList(false);
    return list && findPath(*list, root);
}

void MediaBase::mountExternalDatabases()
{
    if (configFlag("VH_EXTERNAL_DATABASES"))
        mountVolumes(NativeVolumes::kHarddisk | NativeVolumes::kRemovable);
    if (configFlag("VH_EXTERNAL_NETWORK_DATABASES")) mountVolumes(NativeVolumes::kNetwork);
}

void MediaBase::mountVolumes(uint32 kindMask)
{
    FNFileSystem* files = FNFileSystem::instance();
    if (!files) return;
    CmLinkedList roots;
    roots.setOwnership(CmContainer::kOwned);
    files->collectVolumes(&roots, kindMask);
    Base::Thread::FWriteGuard guard(lock);
    for (int32 i = 0, count = roots.getCount(); i < count; ++i)
    {
        auto* root = dynamic_cast<FPath*>(roots.at(i));
        // The start-up volume's media belong to the local database.
        if (!root || root->toUtf8String() == "/" || isDatabaseIgnored(root)) continue;
        IPtr<FNPath> file = owned(volumeDatabasePath(root));
        // The file is looked for first, so the user is not asked about volumes that carry no
        // database.
        if (!files->exists(file) || !confirmVolumeDatabase(root)) continue;
        // A file that cannot be written is still mounted, but flagged as read-only.
        addDataBase(file, !files->isWritable(file), nullptr);
    }
}

// True means the volume database may be mounted. Without local rows for the root that holds at
// once; otherwise the user decides. With no local database the answer is false.
bool MediaBase::confirmVolumeDatabase(FPath* root)
{
    IPtr<MediaDataBase> local = localDatabase;
    if (!local || !root) return false;
    if (local->countMedia(root, 1) <= 0) return true;

    String rootText;
    root->getText(rootText);
    rootText.toWideString();
    String question = translated(u"When the Varnhold attempted to mount the volume database on drive '%s', "
                                 u"duplicate entries were found.\nHow should this be resolved?");
    // The root is put in as text, never as a format: a translation cannot make it read
    // arguments that are not there.
    question.replace(u"%s", rootText.text16());
    String keep = translated(u"Don't mount volume database");
    String remove = translated(u"Delete local database entries");

    // An old entry is taken out before the question, so that a refusal below does not list the
    // root a second time.
    setDatabaseIgnored(root, false);
    IPtr<IHostMessageDialog> dialog;
    {
        VarnholdAccess access;
        dialog = hostService<IHostMessageDialog>(access.getHostClasses());
    }
    if (!dialog)
    {
        // With no dialog to ask, the root is treated as refused and the local entries stay.
        setDatabaseIgnored(root, true);
        return false;
    }
    const int32 answer = dialog->ask(question.text16(), keep.text16(), remove.text16(), nullptr, nullptr);
    switch (answer)
    {
    case 0:
    case 1:
        setDatabaseIgnored(root, true);
        return false;
    case 2:
        // Mounting depends on the local removal being accepted; otherwise the duplicates would
        // show up from both databases.
        if (queueLocalRemoval(root)) return true;
        dialog->alert(translated(u"Duplicate entries could not be removed from local database. External "
                                 u"database will be ignored.")
                          .text16(),
                      nullptr, nullptr, nullptr);
        return false;
    default:
        // Other answers skip the volume this time without listing it, so the question can come up
        // again at a later mount.
        return false;
    }
}

} // namespace Quelmarsh::QmMedia::MediaService
