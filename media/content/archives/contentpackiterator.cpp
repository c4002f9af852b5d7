/*
 * Walks a folder with the archive iterator's next and skips dot names while the flag set through
 * IConfigureInvisible is zero.
 */
#include "media/content/archives/contentpackiterator.h"

namespace Quelmarsh::QmMedia
{

namespace
{
const String kDot(u".");
}

tresult ContentPackIterator::queryInterface(const FUID& interfaceId, void** object)
{
    if (interfaceId == IConfigureInvisible::iid)
    {
        // The pointer handed out carries a reference, which the caller has to release.
        addRef();
        *object = static_cast<IConfigureInvisible*>(this);
        return kResultOk;
    }
    return FFileArchiveIterator::queryInterface(interfaceId, object);
}

FPath* ContentPackIterator::next()
{
    for (FPath* path = FFileArchiveIterator::next(); path; path = FFileArchiveIterator::next())
    {
        if (showInvisible || !path->getName().startsWith(kDot)) return path;
    }
    return nullptr;
}

} // namespace Quelmarsh::QmMedia
