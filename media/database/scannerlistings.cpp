/*
 * Reads stored media rows back into info objects: as a folder tree, as the entries of one folder,
 * or as the scan states of the stored folders. The two listings share one statement builder and
 * one row reader and differ in the restriction and the depth term. Each read runs its statement
 * between source.beginRead and source.endRead. For the tree, the rows are first collected in an
 * array; once the connection is given back, buildFolderTree places them with a stack of open
 * folders.
 */
#include "media/database/scannerlistings.h"

#include "base/codepage.h"
#include "framework/services/logentry.h"
#include "media/database/mediabaseinfos.h"
#include "media/database/mediareadsource.h"
#include "media/database/mediaurl.h"
#include "media/database/receiverhooks.h"
#include "media/database/sqlite/sqlitestatement.h"
#include "media/model/imediareceiver.h"

#include <cstring>
#include <vector>

namespace Quelmarsh::QmMedia::MediaService
{

namespace
{

constexpr const char* kListingColumns =
    "SELECT url, depth, FileName, MediaType, FileDModified, FileWriteProtect, FileScanState FROM media";

// Positions in kListingColumns, by which the rows are read; the two must change together.
enum ListingColumn : int32
{
    kUrlColumn = 0,
    kDepthColumn = 1,
    kFileNameColumn = 2,
    kMediaTypeColumn = 3,
    kModifiedColumn = 4,
    kWriteProtectColumn = 5,
    kScanStateColumn = 6,
};

// The row's url as a path of the kind; null when it names no known volume.
FNPath* pathOfUrl(const char8* url, MediaUrlVolumes* volumes, uint16 kind)
{
    MediaUrl mediaUrl(url, volumes);
    return mediaUrl.toPath(kind);
}

String textOf(const char8* utf8)
{
    String text;
    text.fromUTF8(utf8);
    return text;
}

// A file info of a listing row, or null for a row without MediaType or known volume.
MediaBaseFileInfo* fileInfoOfRow(Sqlite::Statement& row, MediaUrlVolumes* volumes, MediaDataBase* database)
{
    // MediaType picks the kind of path, so a row without it cannot become an info.
    if (row.isNull(kMediaTypeColumn)) return nullptr;
    const bool folder = std::strcmp(row.getText(kMediaTypeColumn), "Folder") == 0;
    FNPath* path = pathOfUrl(row.getText(kUrlColumn), volumes, folder ? kPathFolder : kPathFile);
    if (!path) return nullptr;
    if (*row.getText(kFileNameColumn)) path->setName(textOf(row.getText(kFileNameColumn)).text16());
    return new MediaBaseFileInfo(path, static_cast<uint64>(row.getInt64(kModifiedColumn)),
                                 row.getInt(kDepthColumn), folder, row.getInt64(kWriteProtectColumn) != 0,
                                 textOf(row.getText(kScanStateColumn)), database);
}

// Adds a new element; a container that shares its elements takes a reference of its
// own, so the one of the maker goes.
void addMade(CmContainer& container, CmObject* element)
{
    // An owning container takes over the maker's reference, so a release after a successful add
    // would leave it with a dead element; a refused element has no other holder and goes here.
    const bool added = container.add(element);
    if (!added || container.getOwnership() == CmContainer::kShared) element->release();
}

// A new folder info for the path, added to the parent's sub-folders.
MediaBaseFolderInfo* addSubFolder(MediaBaseFolderInfo& parent, FPath* path)
{
    auto* info = new MediaBaseFolderInfo(path);
    parent.getSubFolders().add(info);
    // The pointer returned is borrowed: from here on the parent's list keeps the info alive.
    info->release();
    return info;
}

// Places one info whose depth lies below the current level: the folders between
// have no rows, so an info is made for each, outermost in the top's sub-folders.
void placeBelowMissingFolders(std::vector<MediaBaseFolderInfo*>& stack, int32& level, MediaBaseFileInfo& file)
{
    std::vector<IPtr<FNPath>> ancestors; // from the file's parent outwards
    // A clone, because removeLastName changes the path it is called on.
    FNPath* walk = file.getPath()->clone();
    // With level 2 and a file of depth 4 at a/b/c/f, this collects a/b/c and then a/b; walked
    // backwards they become two nested folders, and level ends at 4, the file's own depth. It
    // stops early when the path has no name left to remove.
    for (int32 depth = file.getDepth(); depth > level && walk->removeLastName(); --depth)
        ancestors.push_back(owned(walk->clone()));
    walk->release();
    for (auto ancestor = ancestors.rbegin(); ancestor != ancestors.rend(); ++ancestor)
    {
        stack.push_back(addSubFolder(*stack.back(), ancestor->get()));
        ++level;
    }
    stack.back()->getFiles().add(&file);
    // A folder is listed among its parent's files and also opened as a sub-folder, so that the
    // rows below it find it on top of the stack.
    if (file.isFolder())
    {
        stack.push_back(addSubFolder(*stack.back(), file.getPath()));
        ++level;
    }
}

} // namespace

// GLOB wildcards also match across slashes, so the depth term separates direct children from
// deeper rows: with pattern.depth 3, "depth=" keeps rows of depth 3 and "depth>=" also those of 4
// and more. The callers bind the pattern as parameter 1 and the depth as 2, so the restriction
// must not bring a parameter of its own.
StatementText buildListingStatement(const PathPattern& pattern, const char* restriction,
                                    const char* depthTerm)
{
    StatementText text;
    text.add(std::string(kListingColumns) + " WHERE url GLOB ");
    text.addPattern(pattern.text);
    text.add(std::string(restriction) + depthTerm);
    text.addDepth(pattern.depth);
    return text;
}

int32 buildFolderTree(MediaBaseFolderInfo& root, int32 childDepth, const CmOrderedArray& infos)
{
    std::vector<MediaBaseFolderInfo*> stack{&root};
    // The depth of entries directly inside stack.back(), so a push or pop must change it by one:
    // childDepth 2 with two folders open below the root gives 4.
    int32 level = childDepth;
    for (int32 i = 0; i < infos.getCount(); ++i)
    {
        auto* file = static_cast<MediaBaseFileInfo*>(infos.at(i));
        while (file->getDepth() < level)
        {
            if (stack.size() == 1) return 1;
            stack.pop_back();
            --level;
        }
        // A fitting depth does not prove kinship: after folder a at depth 2, a row b/x at depth 3
        // passes the loop above, though a is not its ancestor. Popping a brings level back to 2,
        // and placeBelowMissingFolders then makes the missing b.
        while (!file->getPath()->isDescendantOf(stack.back()->getPath()))
        {
            if (stack.size() == 1) return 1;
            stack.pop_back();
            --level;
        }
        if (file->getDepth() == level)
        {
            stack.back()->getFiles().add(file);
            if (file->isFolder())
            {
                stack.push_back(addSubFolder(*stack.back(), file->getPath()));
                ++level;
            }
        }
        else
        {
            placeBelowMissingFolders(stack, level, *file);
        }
    }
    return 0;
}

int32 ScannerListings::listFolders(MediaBaseFolderInfo* root, IMediaReceiver* receiverArgument,
                                   bool foldersOnly)
{
    const IPtr<IMediaReceiver> receiver(receiverArgument);
    if (!receiver || !root || !root->getPath()) return 1;
    if (!source.coversPath(root->getPath())) return 1;
    MediaUrl url(root->getPath(), source.getUrlVolumes());
    url.toGlobChildren(true);
    const PathPattern pattern{url.getText(), url.getDepth()};

    Sqlite::Connection* connection = source.beginRead();
    if (!connection) return 1;
    const StatementText text =
        buildListingStatement(pattern, foldersOnly ? " AND MediaType='Folder'" : "", " AND depth>=");
    ILogWriter* writer = source.getReadLogWriter();
    if (writer && gLogLevel.load() > 3) logPrintf(writer, "%s\n", text.display.c_str());

    // The statement has no ORDER BY; the path order that buildFolderTree needs has to come from
    // this array.
    CmOrderedArray infos;
    infos.setOwnership(CmContainer::kOwned);
    {
        Sqlite::Statement rows(connection, text.sql.c_str());
        rows.bindText(1, pattern.text.c_str());
        rows.bindInt(2, pattern.depth);
        QueryCancelAutoHook hook(rows, receiver);
        while (!receiver->isCanceled() && rows.step())
            if (MediaBaseFileInfo* info = fileInfoOfRow(rows, source.getUrlVolumes(), database))
                addMade(infos, info);
    }
    // The block above has already destroyed the hook and the statement, so neither outlives the
    // read on this connection.
    source.endRead(connection);
    // A cancelled read may have stopped halfway, so its rows are dropped and the root stays as it
    // was.
    if (receiver->isCanceled()) return 1;
    return buildFolderTree(*root, pattern.depth, infos);
}

int32 ScannerListings::listFiles(FPath* path, bool filesOnly, CmContainer* container)
{
    if (!path || !container || !source.coversPath(path)) return 1;
    MediaUrl url(path, source.getUrlVolumes());
    url.toGlobChildren(true);
    const PathPattern pattern{url.getText(), url.getDepth()};
    const StatementText text =
        buildListingStatement(pattern, filesOnly ? " AND MediaType!='Folder'" : "", " AND depth=");
    ILogWriter* writer = source.getReadLogWriter();
    if (writer && gLogLevel.load() > 3) logPrintf(writer, "%s\n", text.display.c_str());

    Sqlite::Connection* connection = source.beginRead();
    if (!connection) return 1;
    {
        Sqlite::Statement rows(connection, text.sql.c_str());
        rows.bindText(1, pattern.text.c_str());
        rows.bindInt(2, pattern.depth);
        while (rows.step())
            if (MediaBaseFileInfo* info = fileInfoOfRow(rows, source.getUrlVolumes(), database))
                addMade(*container, info);
    }
    source.endRead(connection);
    return 0;
}

int32 ScannerListings::readScanStates(FPath* path, CmContainer* container)
{
    if (!path || !container || !source.coversPath(path)) return 1;
    constexpr const char* kSql = "SELECT url, depth, FileScanState FROM media WHERE MediaType='Folder'";
    if (gLogLevel.load() > 3) logPrintf(source.getReadLogWriter(), "%s\n", kSql);
    Sqlite::Connection* connection = source.beginRead();
    if (!connection) return 1;
    {
        Sqlite::Statement rows(connection, kSql);
        while (rows.step())
        {
            FNPath* folder = pathOfUrl(rows.getText(0), source.getUrlVolumes(), kPathFolder);
            if (!folder) continue;
            // The columns count by this statement's own list: 2 is FileScanState here, but
            // FileName in ListingColumn.
            addMade(*container,
                    new QmMedia::MediaBaseScanStateInfo(folder, textOf(rows.getText(2)), rows.getInt(1)));
        }
    }
    source.endRead(connection);
    return 0;
}

} // namespace Quelmarsh::QmMedia::MediaService
