/*
 * Steps through the target's iterator and turns each item found into a new virtual path, which
 * this object owns until the next step or its destruction; the inner iterator is released along
 * with it.
 */
#include "framework/filesystem/virtual/fvfileiterator.h"

#include "framework/filesystem/paths/fpath.h"
#include "framework/filesystem/virtual/fvfilesystem.h"

namespace Quelmarsh
{

FVFileIterator::FVFileIterator(FVFileSystem& system, FFileIterator* targetIterator, FPath* targetFolder)
    : FFileIterator(targetFolder), system(system), inner(targetIterator)
{
}

FVFileIterator::~FVFileIterator()
{
    dropItem();
    inner->release();
}

void FVFileIterator::dropItem()
{
    if (item) item->release();
    item = nullptr;
}

FPath* FVFileIterator::next()
{
    dropItem();
    if (FPath* found = inner->next()) item = system.toVirtualPath(found);
    return item;
}

} // namespace Quelmarsh
