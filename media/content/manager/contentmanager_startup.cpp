/*
 * Starts the one ContentManager and brings its libraries and content folders up to date, at the
 * start and on later rescans. instance creates the manager and runs initialize, which opens a log,
 * restores saved state, mounts libraries through collectContents, sorts out and registers them
 * through checkContents and then settles the content folders. reinitialize and the two rescan
 * methods repeat the middle part on the same shared maps. collectContents has to come before
 * checkContents, which works on what is in qyxSoundLibraries by then.
 */
#include "framework/filesystem/native/fnfilesystem.h"
#include "framework/filesystem/native/platform/nativefiles.h"
#include "framework/filesystem/native/systemfolders.h"
#include "framework/filesystem/paths/fnpath.h"
#include "framework/filesystem/paths/uniquefilename.h"
#include "framework/services/fstreamlogger.h"
#include "framework/streams/fstream.h"
#include "media/content/archives/content.h"
#include "media/content/archives/startupinformation.h"
#include "media/content/manager/contentfilter.h"
#include "media/content/manager/contentmanager.h"
#include "media/content/manager/contentmanagerstate.h"
#include "media/content/manager/contentroots.h"
#include "media/service/ivarnhold.h"

namespace Quelmarsh::QmMedia
{

namespace
{

constexpr const char16* kLogFolderName = u"varnLog";
constexpr const char16* kLogFileName = u"contentManager.log";
// The log is the user's own data.
constexpr int32 kLogOpenMode = NativeFiles::kOpenOwnerOnly | NativeFiles::kOpenNoFollow;

bool samePath(const FPath* a, const FPath* b)
{
    // A null path equals nothing, not even another null.
    return a && b && FPath::compare(a, b, FPath::isCaseSensitive()) == 0;
}

} // namespace

ContentManager* ContentManager::instance()
{
    if (theInstance) return theInstance;
    // Stored first: the steps of initialize reach the process-wide manager.
    theInstance = new ContentManager;
    // The result is not passed on: the caller gets the manager even when a step failed.
    theInstance->initialize();
    return theInstance;
}

void ContentManager::openOwnLog()
{
    FNFileSystem* files = FNFileSystem::instance();
    bool folderReady = false;
    IPtr<FNPath> file = owned(FNPath::inDefaultFolder(kLogFileName, FNPath::kPreferencesFolder, kPathFile,
                                                      kLogFolderName, true, &folderReady));
    // Without a folder the manager goes on and simply has no log of its own.
    if (!files || !folderReady) return;
    UniqueFilenameAlgorithm rule;
    // A unique name keeps the log of an earlier run from being overwritten.
    file->makeUniqueName(&rule);
    FStream* stream = files->openWriteStream(file, kLogOpenMode);
    if (!stream) return;
    auto* logger = new FStreamLogger(stream, true, false);
    setLogWriter(logger);
    // Gives up the reference from new; from here on the logger lives through the one set as log
    // writer.
    logger->release();
}

// The log comes first so that later steps can write to it, and restore precedes collectContents,
// which resolves the restored libraries.
bool ContentManager::initialize()
{
    openOwnLog();
    restore();
    collectContents();
    checkContents(false);
    if (IVarnhold* service = announcingVarnhold()) service->upgradeDatabase();
    if (StartupInformation* startup = StartupInformation::instance()) startup->restore();
    if (gAutoInitLibraries) loadLibraries(qyxSoundLibraries, nullptr, false);
    // When the content folders cannot be updated, user content is neither updated nor protected.
    // Protection comes last because it walks the two folder lists that these calls fill.
    if (!updateContentFolders() || !updateUserContent()) return false;
    return protectUserContent();
}

// Does without the log, the restore and the folder updates of initialize, and returns true in
// every case.
bool ContentManager::reinitialize()
{
    collectContents();
    checkContents(false);
    if (IVarnhold* service = announcingVarnhold()) service->upgradeDatabase();
    if (StartupInformation* startup = StartupInformation::instance()) startup->restore();
    if (gAutoInitLibraries) loadLibraries(qyxSoundLibraries, nullptr, false);
    return true;
}

bool ContentManager::collectContents()
{
    const std::vector<IPtr<FNPath>> roots = contentRoots();
    ContentMap mounted(true, true);
    for (const IPtr<FNPath>& root : roots)
        mountFolderLibraries(root, qyxSoundLibraries, &mounted);
    mountExternalArchives(qyxSoundLibraries, &mounted);

    // One mounted library that is now the available one is enough to flag a change. If its id is
    // held by an archive at another path, it does not count.
    for (const auto& [id, content] : mounted)
    {
        Content* available = qyxSoundLibraries.find(id);
        if (available && available->isTypeOf(Content::getFClassID(), false) &&
            samePath(available->getPath(), content->getPath()))
        {
            librariesChanged = true;
            break;
        }
    }
    dropSubstitutedLibraries();
    resolveRestoredLibraries();
    return true;
}

void ContentManager::checkContents(bool onlyIfUnregistered)
{
    ContentMap rejected(true, true);
    // gRegisterContentPictures has the packs opened even when archives are otherwise opened
    // lazily.
    const bool openPacks = !gOpenArchivesLazily || gRegisterContentPictures;
    for (const auto& [id, content] : qyxSoundLibraries)
    {
        if (openPacks && !content->isPackOpen()) content->openPack();
        if (!acceptsContent(content)) rejected.insert(content);
    }
    // Removed in a second pass, because the loop above is still walking qyxSoundLibraries when a
    // library is rejected.
    for (const auto& [id, content] : rejected)
        qyxSoundLibraries.remove(*content);

    registerLibraries(onlyIfUnregistered, qyxSoundLibraries, rejected);
    // Once rejected, a library stays rejected for the life of the manager.
    rejectedLibraries.insertAll(rejected);
    rejected.clear();
}

bool ContentManager::updateContentFolders()
{
    CmArray candidates;
    candidates.setOwnership(CmContainer::kOwned);
    if (gUseCommonQyxSound)
    {
        IPtr<FNPath> mainRoots[] = {
            owned(supportFolderOfKind(SystemFolders::kUserFolder, nullptr)),
            owned(supportFolderOfKind(SystemFolders::kLocalFolder, nullptr)),
            owned(supportFolderOfKind(SystemFolders::kNetworkFolder, nullptr)),
            owned(contentFolderOfKind(SystemFolders::kUserFolder)),
            owned(contentFolderOfKind(SystemFolders::kLocalFolder)),
        };
        // Giving up here leaves the known list and the service untouched. With an incomplete
        // search, known folders would look vanished and be removed from both.
        for (const IPtr<FNPath>& root : mainRoots)
            if (!findContentFolders(root, candidates)) return false;
    }
    for (int32 i = 0; i < gSpecialApplicationNames.getCount(); ++i)
    {
        String name = specialApplicationName(i);
        for (int32 kind :
             {SystemFolders::kUserFolder, SystemFolders::kLocalFolder, SystemFolders::kNetworkFolder})
        {
            IPtr<FNPath> root = owned(supportFolderOfKind(kind, name.text16()));
            findContentFolders(root, candidates);
        }
    }

    // With A and B known and B and C found, added gets C, gone gets A, and the known list ends as
    // B and C. Both differences are worked out before the known list changes.
    CmArray added, gone;
    added.setOwnership(CmContainer::kOwned);
    gone.setOwnership(CmContainer::kOwned);
    addNewContentFolders(candidates, added);
    addVanishedContentFolders(candidates, gone);

    if (IVarnhold* service = announcingVarnhold())
    {
        for (int32 i = 0; i < gone.getCount(); ++i)
            service->remove(static_cast<FNPath*>(gone.at(i))->asInterface(), true, false);
        for (int32 i = 0; i < added.getCount(); ++i)
        {
            IPath* folder = static_cast<FNPath*>(added.at(i))->asInterface();
            service->neverHide(folder);
            service->include(folder, false, false, false, true, false, false);
        }
    }
    // Done without the service too, so the known list follows the search either way. Entries are
    // matched by equality because gone holds clones, not the listed objects.
    qyxSoundContentFolders.removeAllEqualFrom(gone);
    qyxSoundContentFolders.addAllFrom(added);
    return true;
}

bool ContentManager::rescanLibraries()
{
    const bool autoIgnore = gAutoIgnore;
    // Switched on for this rescan alone; the earlier value is back in place before changed is
    // called.
    gAutoIgnore = true;
    const int32 before = qyxSoundLibraries.size();
    collectContents();
    checkContents(true);
    if (gAutoInitLibraries) loadLibraries(qyxSoundLibraries, nullptr, false);
    gAutoIgnore = autoIgnore;
    // Only the number is compared: 5 libraries before and 7 after is growth, one library replaced
    // by another is not.
    const bool grew = qyxSoundLibraries.size() > before;
    if (grew) changed(kContentChanged);
    return grew;
}

// Unlike rescanLibraries, this leaves gAutoIgnore alone and does not call changed, so the caller
// learns of new libraries from the result.
bool ContentManager::rescanLibrariesWithProgress(ProgressHook* progress)
{
    const int32 before = qyxSoundLibraries.size();
    collectContents();
    checkContents(true);
    if (gAutoInitLibraries) loadLibraries(qyxSoundLibraries, progress, false);
    return qyxSoundLibraries.size() > before;
}

} // namespace Quelmarsh::QmMedia
