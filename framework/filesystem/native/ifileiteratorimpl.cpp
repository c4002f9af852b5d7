/*
 * Wraps a native folder listing for components. open creates the iterator that next and reset work
 * on; before it, or after it fails to make one, next gives null and reset kNotOpened.
 */
#include "framework/filesystem/native/ifileiteratorimpl.h"

#include "framework/filesystem/native/fnfilesystem.h"
#include "framework/filesystem/paths/fpath.h"

namespace Quelmarsh
{

IFileIteratorImpl::~IFileIteratorImpl()
{
    if (iterator) iterator->release();
}

tresult IFileIteratorImpl::queryInterface(const FUID& interfaceId, void** object)
{
    if (interfaceId == IFileIterator::iid)
    {
        // The caller receives a reference of its own and must release it.
        addRef();
        *object = static_cast<IFileIterator*>(this);
        return kResultOk;
    }
    return FObject::queryInterface(interfaceId, object);
}

tresult IFileIteratorImpl::open(FUnknown* path, bool resolveAliases)
{
    FPath* folder = castToObject<FPath>(path);
    // A wrong argument leaves the present listing in place, whereas from here on it is gone even
    // if no new one can be made.
    if (!folder) return kInvalidArgument;
    if (iterator) iterator->release();
    FNFileSystem* files = FNFileSystem::instance();
    iterator = files ? files->createIterator(folder, resolveAliases, false) : nullptr;
    return iterator ? kResultOk : kNoIterator;
}

IPath2* IFileIteratorImpl::next()
{
    FPath* item = iterator ? iterator->next() : nullptr;
    return item ? item->asInterface() : nullptr;
}

tresult IFileIteratorImpl::reset()
{
    if (!iterator) return kNotOpened;
    iterator->reset();
    return kResultOk;
}

} // namespace Quelmarsh
