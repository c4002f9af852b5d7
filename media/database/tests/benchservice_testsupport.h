#pragma once

#include "media/service/varnholdinstance.h"
#include "media/service/varnholdprivate.h"
#include "media/service/varnholdstate.h"
#include "system/info/applicationpaths.h"

namespace Quelmarsh::QmMedia::MediaService::Testing
{

// Brings the media service to its user runtime with "Category" registered, so a
// benchmark can open the set of databases.
inline void startServiceForBench(const char* applicationName)
{
    System::setupApplicationPaths(applicationName);
    VarnholdInstance::instance();
    VarnholdState::instance().onSetupDone();
    VarnholdState::instance().onBackendSetupDone();
    VarnholdState::instance().onContentSetupDone();
    VarnholdState::instance().tryNext();
    VarnholdInstance::instance()->getAttributes()->_registerAttribute("Category", u"Category", 0, 0, 0,
                                                                      nullptr, nullptr);
}

} // namespace Quelmarsh::QmMedia::MediaService::Testing
