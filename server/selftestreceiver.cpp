/*
 * Gives up the reference that comes with each result block.
 */
#include "server/selftestreceiver.h"

namespace Quelmarsh::Zentrome
{

void SelfTestReceiver::onResult(QmMedia::ITList<QmMedia::IMedium>* results)
{
    if (results) results->release();
}

} // namespace Quelmarsh::Zentrome
