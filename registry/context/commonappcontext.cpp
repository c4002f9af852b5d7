/*
 * Forwards the registry's requests to the layers below: both document openers go through
 * openDocument and differ only in the file name they pass, while the process calls hand the path's
 * text and the id to the platform functions and return their answer unchanged.
 */
#include "registry/context/commonappcontext.h"

#include "registry/context/documentfiles.h"
#include "registry/platform/programs.h"

#include <unistd.h>

namespace Quelmarsh::ServiceRegistry
{

// Constant-initialized, so it is null before any dynamic initializer runs and an early assignment
// is not overwritten.
IAppContext* appContext = nullptr;

IPtr<IBStream> CommonAppContext::openDocument(const char8* name, const AccessContext& access)
{
    return DocumentFiles::open(name, access);
}

IPtr<IBStream> CommonAppContext::openServicesDocument(const AccessContext& access)
{
    return openDocument(DocumentFiles::kServicesName, access);
}

IPtr<IBStream> CommonAppContext::openRunningDocument(const AccessContext& access)
{
    return openDocument(DocumentFiles::kRunningName, access);
}

int64 CommonAppContext::launchApplication(const Core::Path& application)
{
    return Platform::launchProgram(application.text());
}

int64 CommonAppContext::findProcess(const Core::Path& executable, int64 processId)
{
    return Platform::findProgram(executable.text(), processId);
}

bool CommonAppContext::terminateProcess(const Core::Path& executable, int64 processId)
{
    return Platform::hangUpProgram(executable.text(), processId);
}

int64 CommonAppContext::currentProcessId() const
{
    return ::getpid();
}

} // namespace Quelmarsh::ServiceRegistry
