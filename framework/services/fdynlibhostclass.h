#pragma once

#include "cm/cmobject.h"
#include "framework/services/hostinterfaces.h"

namespace Quelmarsh
{

class FDynLibrary;

// Loads one code module for a plug-in module: a bundle folder (its .so) or a plain
// .so image, by absolute path only. The library stays loaded until this object ends.
class FDynLibHostClass : public CmObject, public IDynamicLibrary
{
public:
    QM_DECLARE_CLASS(FDynLibHostClass, CmObject)

    FDynLibHostClass() = default;
    // Unloads the library.
    ~FDynLibHostClass() override;
    FDynLibHostClass(const FDynLibHostClass&) = delete;
    FDynLibHostClass& operator=(const FDynLibHostClass&) = delete;

    tresult queryInterface(const FUID& interfaceId, void** object) override;
    uint32 addRef() override { return CmObject::addRef(); }
    uint32 release() override { return CmObject::release(); }
    CmObject* clone() const override { return nullptr; }

    // The path's full text as given, without an extension added; a text that is not
    // absolute is not loaded.
    tresult load(IPath* path) override;
    void* getHandle() override;
    void* getProcAddress(const char8* name) override;

private:
    FDynLibrary* library = nullptr;
};

} // namespace Quelmarsh
