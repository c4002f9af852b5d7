#include "server/syncobject.h"

namespace Quelmarsh::Zentrome
{

void SyncObject::onResult(QmMedia::ITList<QmMedia::IMedium>* results)
{
    // Nothing is kept, but the block's reference is the receiver's to give back.
    if (results) results->release();
}

} // namespace Quelmarsh::Zentrome
