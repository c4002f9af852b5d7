/*
 * Supplies the two factory functions behind the module's host class ids and the path-list reader
 * that one of them makes. The reader lets its base class parse the text, then copies the absolute
 * paths into a second list in their old order.
 */
#include "server/libraryhostclasses.h"

#include "base/iptr.h"
#include "base/metaclass.h"
#include "framework/filesystem/paths/fnpath.h"
#include "media/model/server/rpnfilterstack.h"
#include "server/lurvak/medialibraryinterfaces.h"

namespace Quelmarsh::Zentrome
{
namespace
{

// A path that offers no IPath2, or has no native FNPath behind it, counts as not absolute and is
// dropped.
bool isAbsolute(IPath* path)
{
    IPtr<IPath2> full = owned(queryInterfaceOf<IPath2>(path));
    FNPath* native = full ? FNPath::queryNative(full) : nullptr;
    return native && native->isAbsolute();
}

FUnknown* newFilterStack()
{
    return static_cast<QmMedia::IRpnFilterStack*>(new QmMedia::Raw::RpnFilterStack);
}

FUnknown* newPathListReader()
{
    return static_cast<MediaIO::IPathListSerializer*>(new AbsolutePathListReader);
}

} // namespace

QmMedia::ITList<IPath>* AbsolutePathListReader::read(const char8* text)
{
    IPtr<QmMedia::ListAdapter<IPath>> all = owned(parse(text));
    auto* kept = new QmMedia::ListAdapter<IPath>;
    for (int32 index = 0; index < all->size(); ++index)
        if (isAbsolute(all->at(index))) kept->addItem(all->at(index));
    return kept;
}

void registerLibraryHostClasses()
{
    // Function statics are built on the first call only, so a later call registers nothing twice.
    static MetaClass filterStackClass("Zentrome::LibraryFilterStack", &newFilterStack,
                                      &MediaLibrary::kHostFilterStackClassId);
    static MetaClass pathListReaderClass("Zentrome::AbsolutePathListReader", &newPathListReader,
                                         &MediaLibrary::kHostPathListReaderClassId);
}

} // namespace Quelmarsh::Zentrome
