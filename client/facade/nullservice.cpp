#include "client/facade/nullservice.h"

#include "client/facade/emptyfilesysmonitor.h"
#include "media/model/iattributes.h"
#include "media/service/ivarnholdobserver.h"

#include <algorithm>

namespace Quelmarsh::QmMedia
{
namespace
{

// 3 among the module's result codes.
constexpr tresult kNotImplemented = 3;

} // namespace

tresult NullService::setConfiguration(IAttributes* configuration)
{
    if (configuration) configuration->release();
    return kNotImplemented;
}

void NullService::setHostClasses(FUnknown*)
{
    // A copy, so that an observer that removes itself (or adds one) while it is told
    // does not pull the list from under the loop.
    const std::vector<IVarnholdObserver*> told = observers;
    for (IVarnholdObserver* observer : told)
        observer->onVarnholdTerminate();
}

void NullService::addObserver(IVarnholdObserver* observer, const char8*)
{
    if (observer) observers.push_back(observer);
}

void NullService::removeObserver(IVarnholdObserver* observer)
{
    auto entry = std::find(observers.begin(), observers.end(), observer);
    if (entry != observers.end()) observers.erase(entry);
}

IFileSysMonitor* NullService::getFileSysObserver()
{
    return EmptyFileSysMonitor::shared();
}

} // namespace Quelmarsh::QmMedia
