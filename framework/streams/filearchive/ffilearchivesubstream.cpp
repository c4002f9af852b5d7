/*
 * Ties an entry window to its archive and to the archive's count of open entry streams. The
 * constructor counts a window only if it has a source, and the destructor reports its closing
 * under the same test, so a window without source leaves the count alone.
 */
#include "framework/streams/filearchive/ffilearchivesubstream.h"

#include "framework/filesystem/native/fnfilesystem.h"
#include "framework/streams/filearchive/ffilearchive.h"

namespace Quelmarsh
{

FFileArchiveSubStream::FFileArchiveSubStream(FFileArchive* owner, FStream* source, int64 start, int64 size,
                                             int32 mode)
    : FStreamProxy(source, start, size, mode), owner(owner)
{
    if (!owner) return;
    owner->addRef();
    if (source) owner->openEntryStreams.fetch_add(1);
}

FFileArchiveSubStream::~FFileArchiveSubStream()
{
    if (FStream* source = getSource())
    {
        if (FNFileSystem* files = FNFileSystem::instance())
            files->closeStream(source);
        else
            source->release();
        if (owner) owner->entryStreamClosed();
    }
    // The archive is released last, because entryStreamClosed above still needs it.
    if (owner) owner->release();
}

FFileArchiveSubStream* FFileArchiveSubStream::clone() const
{
    FNFileSystem* files = FNFileSystem::instance();
    FPath* file = owner ? owner->getArchivePath() : nullptr;
    FStream* source = files && file ? files->openReadStream(file, FFileArchive::kReadMode) : nullptr;
    auto* copy = new FFileArchiveSubStream(owner, source, getStart(), getSize(), getMode());
    // The new stream has a position of its own, so the copy is moved to where this window stands.
    if (source) copy->seek(const_cast<FFileArchiveSubStream*>(this)->tell(), kSeekSet);
    return copy;
}

} // namespace Quelmarsh
