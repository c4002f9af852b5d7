#include "client/facade/processhost.h"

#include "base/immortal.h"
#include "client/connection/plugdialogimpl.h"
#include "core/locator.h"
#include "core/locatorbindings.h"

#include <atomic>

namespace Quelmarsh::Obrinet
{
namespace
{

std::atomic<bool> hostAdopted{false};
std::atomic<FUnknown*> hostContext{nullptr};
std::atomic<ILogWriter*> logWriter{nullptr};

// Lives as long as the process: the provider slot may still name it at exit.
Core::DefaultProvider<Alert::IDialog, PlugDialogImpl>& dialogProvider()
{
    static Immortal<Core::DefaultProvider<Alert::IDialog, PlugDialogImpl>> provider;
    return *provider;
}

} // namespace

bool adoptFirstHostContext(FUnknown* context)
{
    if (hostAdopted.exchange(true)) return false;
    Core::setProvider(dialogProvider());
    hostContext.store(context);
    return true;
}

FUnknown* processHostContext()
{
    return hostContext.load();
}

ILogWriter* clientLogWriter()
{
    return logWriter.load();
}

void setClientLogWriter(ILogWriter* writer)
{
    logWriter.store(writer);
}

} // namespace Quelmarsh::Obrinet
