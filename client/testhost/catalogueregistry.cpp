/*
 * Counts each request for a medium and answers it with null, and refuses every file type index.
 */
#include "client/testhost/catalogueregistry.h"

namespace Quelmarsh::TestHost
{

QmMedia::IMedium* CatalogueRegistry::createMedium(IPath2*, void* retryFlag)
{
    ++requests;
    if (retryFlag) *static_cast<bool*>(retryFlag) = false;
    return nullptr;
}

tresult CatalogueRegistry::getFileTypeInfo(int32, FileTypeInfo*)
{
    return kResultFalse;
}

} // namespace Quelmarsh::TestHost
