#pragma once

#include "base/fobject.h"
#include "framework/services/ihostclasses.h"

namespace Quelmarsh
{

// The host's IHostClasses: makes whatever the class factory has registered under the
// asked id. The host registers its service objects there at program start under
// their interface ids: IList (a new UHostList), IComparer (the one UComparer),
// IMemoryAllocator (the one FMemoryAllocatorImp), IDynamicLibrary (a new
// FDynLibHostClass), IUpdateHandler (the process-wide hub, made when needed); the
// component registry adds IComponentFactory (its own face).
class LocalHostClasses : public FObject, public IHostClasses
{
public:
    QM_DECLARE_CLASS(LocalHostClasses, FObject)

    tresult queryInterface(const FUID& interfaceId, void** object) override;
    uint32 addRef() override { return FObject::addRef(); }
    uint32 release() override { return FObject::release(); }

    // A null object pointer answers 2 and makes nothing.
    tresult createInstance(const FUID& interfaceId, void** object) override;
};

// A new LocalHostClasses with one reference for the caller.
IHostClasses* newLocalHostClasses();

} // namespace Quelmarsh
