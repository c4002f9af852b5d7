/*
 * Opens one library from an absolute path and answers its handle and symbols, which are null until
 * load has succeeded.
 */
#include "framework/services/fdynlibhostclass.h"

#include "base/fdynlibrary.h"
#include "framework/filesystem/paths/ipath.h"

namespace Quelmarsh
{
namespace
{
constexpr tresult kAlreadyLoaded = 4;
constexpr int32 kPathTextUnits = 1028;
// load passes a buffer of this size to getFullText, so it must not be smaller than the size IPath
// names for it.
static_assert(kPathTextUnits >= IPath::kPathBufferUnits);
} // namespace

FDynLibHostClass::~FDynLibHostClass()
{
    if (library) library->release();
}

tresult FDynLibHostClass::queryInterface(const FUID& interfaceId, void** object)
{
    if (interfaceId == IDynamicLibrary::iid)
    {
        addRef();
        *object = static_cast<IDynamicLibrary*>(this);
        return kResultOk;
    }
    return CmObject::queryInterface(interfaceId, object);
}

tresult FDynLibHostClass::load(IPath* path)
{
    if (library) return kAlreadyLoaded;
    char16 text[kPathTextUnits] = {};
    if (!path || path->getFullText(text) != kResultOk || text[0] != u'/') return kResultFalse;
    auto* opened = new FDynLibrary(text, false);
    if (!opened->isLoaded())
    {
        // library is still null here, so a failed load may be tried again, while a successful one
        // makes later calls answer kAlreadyLoaded.
        opened->release();
        return kResultFalse;
    }
    library = opened;
    return kResultOk;
}

void* FDynLibHostClass::getHandle()
{
    return library ? library->getHandle() : nullptr;
}

void* FDynLibHostClass::getProcAddress(const char8* name)
{
    return library ? library->getProcAddress(name) : nullptr;
}

} // namespace Quelmarsh
