#include "client/facade/varn.h"

namespace Quelmarsh::Obrinet
{

void Varn::addObserver(QmMedia::IVarnholdObserver* observer, const char8* name)
{
    log("Varn::addObserver: [observer (%Xh)], name: %s\n", unsigned(reinterpret_cast<uintptr_t>(observer)),
        name ? name : "");
    observers.add(observer, name);
}

void Varn::removeObserver(QmMedia::IVarnholdObserver* observer)
{
    log("Varn::removeObserver: [observer (%Xh)]\n", unsigned(reinterpret_cast<uintptr_t>(observer)));
    observers.remove(observer);
}

void Varn::notifyOnTerminate()
{
    log("Varn::notifyOnTerminate\n");
    observers.forEachReverse(
        [this](const auto& entry)
        {
            log("Varn::notifyOnTerminate ... [0x%llx] [%s] onVarnholdTerminate ()\n",
                (unsigned long long)reinterpret_cast<uintptr_t>(entry.element), entry.name.c_str());
            entry.element->onVarnholdTerminate();
            return false;
        });
    observers.clear();
}

void Varn::onIdle()
{
    jobQueue->processAll();
}

} // namespace Quelmarsh::Obrinet
