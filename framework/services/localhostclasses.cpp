/*
 * Static MetaClass entries tie five interface ids to small functions that each return a service
 * object, and createInstance reaches them through the one class factory. The entries are built
 * during static initialisation, so requests belong after that. Some functions build a new object
 * per call, others hand out a shared one, and the caller isn't told which.
 */
#include "framework/services/localhostclasses.h"

#include "base/classfactory.h"
#include "framework/services/fdynlibhostclass.h"
#include "framework/services/fmemoryallocatorimp.h"
#include "framework/services/ucomparer.h"
#include "framework/services/uhostlist.h"
#include "framework/services/updatehandlerinterface.h"

namespace Quelmarsh
{
namespace
{

FUnknown* makeList()
{
    // createInstance passes this pointer on as void* without a queryInterface, so the FUnknown
    // returned has to be the one inside IList; the cast selects it.
    return static_cast<IList*>(new UHostList);
}

FUnknown* theComparer()
{
    return &UComparer::instance();
}

FUnknown* theMemoryAllocator()
{
    return &FMemoryAllocatorImp::instance();
}

FUnknown* makeDynamicLibrary()
{
    return static_cast<IDynamicLibrary*>(new FDynLibHostClass);
}

FUnknown* theUpdateHandler()
{
    return getUpdateHandlerInterface();
}

// The host classes: entries of the class factory by interface id, without a name.
MetaClass listEntry(nullptr, &makeList, &IList::iid);
MetaClass comparerEntry(nullptr, &theComparer, &IComparer::iid);
MetaClass memoryAllocatorEntry(nullptr, &theMemoryAllocator, &IMemoryAllocator::iid);
MetaClass dynamicLibraryEntry(nullptr, &makeDynamicLibrary, &IDynamicLibrary::iid);
MetaClass updateHandlerEntry(nullptr, &theUpdateHandler, &IUpdateHandler::iid);

} // namespace

tresult LocalHostClasses::queryInterface(const FUID& interfaceId, void** object)
{
    if (interfaceId == IHostClasses::iid)
    {
        // The caller gets a reference of its own and has to release it.
        addRef();
        *object = static_cast<IHostClasses*>(this);
        return kResultOk;
    }
    return FObject::queryInterface(interfaceId, object);
}

tresult LocalHostClasses::createInstance(const FUID& interfaceId, void** object)
{
    if (!object) return kInvalidArgument;
    ClassFactory* factory = ClassFactory::instance(true);
    // Without a factory, or when it makes nothing, *object becomes null and the answer is
    // kResultFalse.
    FUnknown* made = factory ? factory->createObject(&interfaceId) : nullptr;
    *object = made;
    return made ? kResultOk : kResultFalse;
}

IHostClasses* newLocalHostClasses()
{
    return new LocalHostClasses;
}

} // namespace Quelmarsh
