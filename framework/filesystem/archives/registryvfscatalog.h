#pragma once

#include "framework/filesystem/archives/ffilesystemadapter.h"

namespace Quelmarsh
{

class FComponentRegistry;

// The plug-in virtual file systems of a component registry: its classes of category
// "VirtualFileSystem" in the registry's order, made bare by class id.
class RegistryVfsCatalog : public VfsPluginCatalog
{
public:
    static constexpr const char8* kCategory = "VirtualFileSystem";

    // Not owned; the process's registry when null (none: an empty catalog).
    explicit RegistryVfsCatalog(FComponentRegistry* registry = nullptr) : registry(registry) {}

    int32 count() override;
    FUnknown* create(int32 index) override;

private:
    FComponentRegistry* source() const;

    FComponentRegistry* registry;
};

} // namespace Quelmarsh
