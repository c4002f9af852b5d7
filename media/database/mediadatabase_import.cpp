/*
 * Media described by documents in a content root are queued for import here. importContent picks
 * the route: a media list wins over an SQL document, and a media list with an archive history goes
 * through insertMediaList when nothing is stored below the root, otherwise through
 * importRawMetaData. Both gather already stored media on the calling thread and pass them to the
 * writer, so a success result means queued, not written.
 */
#include "framework/filesystem/archives/archiveurls.h"
#include "framework/filesystem/archives/farchivemanager.h"
#include "framework/filesystem/paths/fnpath.h"
#include "media/content/archives/archivehistory.h"
#include "media/database/contentimport.h"
#include "media/database/importdocument.h"
#include "media/database/mediadatabase.h"
#include "media/database/nativemediumpath.h"
#include "media/model/imedium.h"
#include "media/model/scanrequest.h"
#include "media/model/variantvalues.h"

namespace Quelmarsh::QmMedia::MediaService
{

namespace
{

// The import rules only tell apart none, one, and two or more stored media, so a full count of a
// large root is not needed.
constexpr int32 kCountLimit = 3;

// The archive URL ("scheme://KEY") of a path inside an open archive.
bool openArchiveUrl(FPath* path, String& url)
{
    // The URL is filled by the last test, so it may be used only after a true answer.
    return path && FArchiveManager::isArchivePath(path) &&
           FArchiveManager::instance()->isRegisteredUrl(path) && FArchiveManager::archiveRoot(path, url);
}

// The medium's path with its archive part replaced by the archive URL.
bool rebaseOnArchive(IMedium* medium, const String& archiveUrl)
{
    IPtr<FNPath> path = nativeMediumPath(medium);
    if (!path) return false;
    const std::u16string text = ArchiveUrls::fullTextOf(*path);
    String oldUrl;
    if (!FArchiveManager::archiveRootOfText(ArchiveUrls::textOf(text), oldUrl)) return false;
    const std::u16string rebased =
        ArchiveUrls::unitsOf(archiveUrl) + text.substr(ArchiveUrls::unitsOf(oldUrl).size());
    if (!path->setText(rebased.c_str(), path->getKind())) return false;
    return setMediumFilePath(medium, path->asInterface());
}

IPtr<ITList<IMedium>> newMediaList()
{
    return owned<ITList<IMedium>>(new ListAdapter<IMedium>);
}

// Everything stored below the path, into the receiver's list.
void lookupBelow(MediaDataBase& database, FPath* path, MediaListReceiver* receiver)
{
    ScanRequest request;
    makeLookupRequest(request, path, receiver);
    database.lookupChilds(request);
    request.release();
}

} // namespace

int32 MediaDataBase::importContent(FPath* root, uint32 codePage, bool force)
{
    const bool hasMediaList = importDocumentExists(root, kMediaListDocument);
    if (!hasMediaList && !importDocumentExists(root, kSqlDocument)) return kNoMetaDataFile;
    const bool hasHistory = importDocumentExists(root, kArchiveHistoryDocument);

    const int32 count = countMedia(root, kCountLimit);
    // A count that failed stops the import even when it is forced, since the rules below depend on
    // it.
    if (count < 0) return kCountLessThenZero;
    if (count >= 2 && !force) return kCountLargerThenOne;

    if (!hasMediaList)
    {
        if (force) return kCannotPerformUpdate;
        if (!writer || !writer->queueMetaDataSQL(root, codePage)) return kErrorImportInsertSQL;
        getVolumeForRoot(root, true);
        return kSuccessImportInsertSQL;
    }

    int32 queued = 1;
    // Migration needs a root with nothing stored: with a count of 1 the history is passed over and
    // the raw import runs.
    if (hasHistory && count == 0)
    {
        IPtr<FNPath> historyFile = importDocumentPath(root, kArchiveHistoryDocument);
        const ArchiveHistory history(historyFile.get());
        queued = insertMediaList(root, ArchiveHistory(history));
    }
    else
    {
        // Force doubles as lookupFirst, so a forced import hands the writer the media already
        // stored below the root, while an unforced one hands over an empty list.
        queued = importRawMetaData(root, force);
    }
    if (queued == 1) return kErrorImportMediaListInsert;
    // Reached only after queueing succeeded, so a refused import does not create a volume for the
    // root.
    getVolumeForRoot(root, true);
    return kSuccessImportMediaListInsert;
}

int32 MediaDataBase::importRawMetaData(FPath* root, bool lookupFirst)
{
    IPtr<ITList<IMedium>> media = newMediaList();
    if (lookupFirst)
    {
        auto receiver = owned(new MediaListReceiver(media.get()));
        lookupBelow(*this, root, receiver.get());
    }
    return writer && writer->queueContentImport(root, media.get(), false) ? 0 : 1;
}

int32 MediaDataBase::insertMediaList(FPath* root, const ArchiveHistory& history)
{
    String archiveUrl;
    if (!openArchiveUrl(root, archiveUrl)) return 1;

    IPtr<ITList<IMedium>> media = newMediaList();
    auto receiver = owned(new MediaListReceiver(media.get()));
    // The list size is tested between entries, not between folders: if entry 0 finds nothing and
    // the first folder of entry 1 finds five media, the other folders of entry 1 are still read,
    // but entry 2 is not.
    for (int32 i = 0; i < history.count() && media->size() == 0; ++i)
    {
        ArchiveHistoryEntry* entry = history.at(i);
        if (!entry) continue;
        log("MediaDataBase::insertMediaList migrateList.entry.version = %s\n", entry->getVersion().c_str());
        for (const std::string& folder : entry->getFolders())
        {
            log("MediaDataBase::insertMediaList ... path = %s\n", folder.c_str());
            IPtr<FNPath> path = owned(FNPath::newFolderFromUtf8(folder));
            lookupBelow(*this, path.get(), receiver.get());
        }
    }
    // The media found still carry paths in their earlier archive and have to point into the root's
    // archive before they are queued.
    for (int32 i = 0; i < media->size(); ++i)
        rebaseOnArchive(media->at(i), archiveUrl);
    // An empty list is queued as well, so a history without any stored media does not make the
    // import fail.
    return writer && writer->queueContentImport(root, media.get(), true) ? 0 : 1;
}

} // namespace Quelmarsh::QmMedia::MediaService
