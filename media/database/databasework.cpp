/*
 * Stamps each unit of work when it is made and hands out its change-item interface on request.
 */
#include "media/database/databasework.h"

#include "base/timerclock.h"

namespace Quelmarsh::QmMedia::MediaService
{

MetaClass DataBaseWork::metaClassRecord("QmMedia::MediaService::DataBaseWork", nullptr, nullptr,
                                        &CmObject::metaClassRecord);

DataBaseWork::DataBaseWork() : timeStamp(static_cast<int64>(getSystemTimeMs())) {}

tresult DataBaseWork::queryInterface(const FUID& interfaceId, void** object)
{
    if (!object) return kInvalidArgument;
    // The cast picks the IDataBaseChangeItem base, whose address differs from the CmObject one;
    // the caller owns the reference added.
    if (interfaceId == IDataBaseChangeItem::iid)
    {
        *object = static_cast<IDataBaseChangeItem*>(this);
        addRef();
        return kResultOk;
    }
    return CmObject::queryInterface(interfaceId, object);
}

} // namespace Quelmarsh::QmMedia::MediaService
