/*
 * Stamps its creation time once and releases each result list it is handed, so the receiver owns
 * that reference.
 */
#include "media/service/scanning/dummyreceiver.h"

#include "cm/cmtime.h"

namespace Quelmarsh::QmMedia
{

DummyReceiver::DummyReceiver()
{
    CmTime now;
    now.setToCurrentTimeOfDay();
    creationTime = static_cast<int32>(now.seconds());
}

void DummyReceiver::onResult(ITList<IMedium>* results)
{
    if (results) results->release();
}

} // namespace Quelmarsh::QmMedia
