/*
 * Looks up the component registry afresh on each call, so nothing is cached between count and
 * create.
 */
#include "framework/filesystem/archives/registryvfscatalog.h"

#include "framework/services/fcomponentregistry.h"

#include <vector>

namespace Quelmarsh
{

FComponentRegistry* RegistryVfsCatalog::source() const
{
    return registry ? registry : FComponentRegistry::instance();
}

int32 RegistryVfsCatalog::count()
{
    FComponentRegistry* classes = source();
    std::vector<FComponentDescription*> found;
    // The list is filled only because the query takes one; the returned number is the answer.
    return classes ? classes->getComponents(kCategory, found) : 0;
}

FUnknown* RegistryVfsCatalog::create(int32 index)
{
    FComponentRegistry* classes = source();
    FComponentDescription* description = classes ? classes->findDescription(kCategory, index) : nullptr;
    // An index without a description gives null, which the caller skips.
    return description ? classes->createObject(description->getClassID(), false) : nullptr;
}

} // namespace Quelmarsh
