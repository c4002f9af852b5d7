/*
 * Steps an archive's own iterator and rewrites each path it finds into one reused FNPath. Both
 * current and next pass the inner result through asUrl, so null from the inner iterator comes out
 * as null here.
 */
#include "framework/filesystem/archives/ffileiteratorurlwrapper.h"

#include "framework/filesystem/archives/archiveurls.h"
#include "framework/filesystem/paths/fnpath.h"
#include "framework/filesystem/paths/pathunits.h"

namespace Quelmarsh
{

FFileIteratorUrlWrapper::FFileIteratorUrlWrapper(const String& urlPrefix, FFileSystem* fileSystem,
                                                 FPath* innerFolder, bool skip)
    : FFileIterator(innerFolder), prefix(urlPrefix), skipTypeDetection(skip)
{
    prefix.toWideString();
    // Without a file system item and inner stay null, which asUrl, the steps, reset and the
    // destructor each test for.
    if (!fileSystem) return;
    inner = fileSystem->createIterator(innerFolder, true, skip);
    item = new FNPath;
}

FFileIteratorUrlWrapper::FFileIteratorUrlWrapper(const FFileIteratorUrlWrapper& other)
    : FFileIterator(other.getFolder()), prefix(other.prefix), item(other.item), inner(other.inner),
      skipTypeDetection(other.skipTypeDetection)
{
    // The copy shares both objects, so it needs its own references for its destructor to release.
    // Stepping one copy also moves the other.
    if (item) item->addRef();
    if (inner) inner->addRef();
}

FFileIteratorUrlWrapper::~FFileIteratorUrlWrapper()
{
    if (item) item->release();
    if (inner) inner->release();
}

FPath* FFileIteratorUrlWrapper::asUrl(FPath* found)
{
    if (!found || !item) return nullptr;
    String text(prefix);
    String itemText;
    found->getText(itemText);
    itemText.toWideString();
    // Archive files list their items relative to the archive's root ("Sounds/a.wav"),
    // other file systems from it ("/Sounds/a.wav"); the URL needs exactly one '/'.
    if (!itemText.isEmpty() && itemText.getChar16(0) != u'/') text.append(u'/');
    text.append(itemText);
    if (!item->setText(PathUnits::of(text), ArchiveUrls::kindOf(*found))) return nullptr;
    if (!skipTypeDetection) item->determineFileType(false);
    return item;
}

FPath* FFileIteratorUrlWrapper::current()
{
    return asUrl(inner ? inner->current() : nullptr);
}

FPath* FFileIteratorUrlWrapper::next()
{
    return asUrl(inner ? inner->next() : nullptr);
}

void FFileIteratorUrlWrapper::reset()
{
    if (inner) inner->reset();
}

FFileIterator* FFileIteratorUrlWrapper::unwrap(FFileIterator* iterator)
{
    // The inner iterator is lent without a new reference, so it must not be released by the
    // caller.
    if (iterator && iterator->isTypeOf(getFClassID(), true))
        return static_cast<FFileIteratorUrlWrapper*>(iterator)->inner;
    return iterator;
}

} // namespace Quelmarsh
