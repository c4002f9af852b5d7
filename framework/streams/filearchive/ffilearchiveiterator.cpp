/*
 * Walks one archive folder by position, turning each child node into a path. The folder is looked
 * up once, in the constructor; afterwards the child array is read directly, so children added
 * during a walk are seen. current() and next() share pathAt and its single path object, so a
 * caller must copy an answer it wants to keep past the next call.
 */
#include "framework/streams/filearchive/ffilearchiveiterator.h"

#include "framework/streams/filearchive/ffilearchive.h"

namespace Quelmarsh
{

FFileArchiveIterator::FFileArchiveIterator(FFileArchive* archive, FPath* folder)
    : FFileIterator(folder), archive(archive)
{
    if (archive) archive->addRef();
    FFileArchiveNode* node = archive ? archive->findNode(folder) : nullptr;
    if (node && node->isFolder())
    {
        folderNode = node;
        folderNode->addRef();
    }
}

FFileArchiveIterator::FFileArchiveIterator(const FFileArchiveIterator& other)
    : FFileIterator(other), archive(other.archive), folderNode(other.folderNode), index(other.index),
      currentPath(other.currentPath)
{
    if (archive) archive->addRef();
    if (folderNode) folderNode->addRef();
}

FFileArchiveIterator::~FFileArchiveIterator()
{
    if (folderNode) folderNode->release();
    if (archive) archive->release();
}

FPath* FFileArchiveIterator::pathAt(int32 position)
{
    if (!folderNode || position >= folderNode->getChildren().getCount()) return nullptr;
    archive->nodePath(folderNode->childAt(position), currentPath);
    return &currentPath;
}

FPath* FFileArchiveIterator::current()
{
    return pathAt(index);
}

FPath* FFileArchiveIterator::next()
{
    FPath* path = pathAt(index);
    // The index stays put at the end, so repeated calls go on answering null.
    if (path) ++index;
    return path;
}

} // namespace Quelmarsh
