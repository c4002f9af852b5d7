#pragma once

#include "media/database/lookupstatements.h"

namespace Quelmarsh
{
class CmContainer;
class CmOrderedArray;
class FPath;
} // namespace Quelmarsh

namespace Quelmarsh::QmMedia
{
class IMediaReceiver;
}

namespace Quelmarsh::QmMedia::MediaService
{

class MediaBaseFolderInfo;
class MediaDataBase;
class MediaReadSource;

// The stored rows the folder scan compares with the disk: the folder tree below a
// folder, the entries of one folder, and the scan state of every stored folder. 0
// when the rows were read (and, for the tree, every row placed), 1 when the path is
// not covered, there is no connection, or the receiver cancelled.
class ScannerListings
{
public:
    // The database is what the file infos name as their origin; it is not counted.
    ScannerListings(MediaReadSource& source, MediaDataBase* database) : source(source), database(database) {}

    // Fills the root's files and sub-folders from the stored rows at its children's
    // depth and below; folders without rows of their own are made on the way.
    int32 listFolders(MediaBaseFolderInfo* root, IMediaReceiver* receiver, bool foldersOnly);
    // Adds a MediaBaseFileInfo per stored entry of the folder to the container.
    int32 listFiles(FPath* path, bool filesOnly, CmContainer* container);
    // Adds a MediaBaseScanStateInfo per stored folder of the whole file, wherever it lies.
    int32 readScanStates(FPath* path, CmContainer* container);

private:
    MediaReadSource& source;
    MediaDataBase* database;
};

// The listing statement below one pattern: restriction is appended after the pattern
// term, depthTerm (" AND depth>=" or " AND depth=") binds the children's depth.
StatementText buildListingStatement(const PathPattern& pattern, const char* restriction,
                                    const char* depthTerm);

// Places the file infos (in path order) into the tree below the root, whose children
// lie at childDepth. Answers 0 when every info was placed, 1 when one lay outside the
// root; the tree keeps what was placed before.
int32 buildFolderTree(MediaBaseFolderInfo& root, int32 childDepth, const CmOrderedArray& infos);

} // namespace Quelmarsh::QmMedia::MediaService
