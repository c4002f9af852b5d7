/*
 * Common ground of the bulk items: keeps the content root and gives its text for messages.
 */
#include "media/database/bulkinsertbase.h"

namespace Quelmarsh::QmMedia::MediaService
{

MetaClass BulkInsertBase::metaClassRecord("QmMedia::MediaService::BulkInsertBase", nullptr, nullptr,
                                          &DataBaseWork::metaClassRecord);

BulkInsertBase::BulkInsertBase(FPath* contentRoot) : root(contentRoot)
{
    // An inherited field, so it is set in the body and not in the initializer list.
    reportChange = true;
}

std::string BulkInsertBase::rootText() const
{
    return root ? root->toUtf8String() : std::string();
}

} // namespace Quelmarsh::QmMedia::MediaService
