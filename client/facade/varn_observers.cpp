/*
 * Passes observer registration, the terminate notice and the idle call straight to the observer
 * list, which messages from the server reach through forEachObserver.
 */
#include "client/facade/varn.h"

namespace Quelmarsh::Obrinet
{

void Varn::addObserver(QmMedia::IVarnholdObserver* observer, const char8* name)
{
    observers.addObserver(observer, name);
}

void Varn::removeObserver(QmMedia::IVarnholdObserver* observer)
{
    observers.removeObserver(observer);
}

void Varn::notifyOnTerminate()
{
    observers.notifyOnTerminate();
}

void Varn::onIdle()
{
    observers.onIdle();
}

} // namespace Quelmarsh::Obrinet
