/*
 * Keeps a counter and its listener list in step by doing each change, with its notification, and
 * each registration under one lock.
 */
#include "media/service/suppressscanningvalue.h"

namespace Quelmarsh::QmMedia::MediaService
{

using Base::Thread::FGuard;

void SuppressScanningValue::change(int32 step)
{
    FGuard guard(lock);
    // fetch_add returns the value before the step, so the step is added again: from 1 with step -1
    // it returns 1 and listeners hear 0.
    const int32 now = value.fetch_add(step, std::memory_order_acq_rel) + step;
    listeners.notify([now](Core::ITChangeListener* listener) { listener->onValueChanged(now); });
}

bool SuppressScanningValue::addListener(Core::ITChangeListener* listener)
{
    FGuard guard(lock);
    return listeners.addListener(listener);
}

bool SuppressScanningValue::removeListener(Core::ITChangeListener* listener)
{
    FGuard guard(lock);
    return listeners.removeListener(listener);
}

} // namespace Quelmarsh::QmMedia::MediaService
