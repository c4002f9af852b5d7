#include "client/facade/processhost.h"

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

} // namespace

bool adoptFirstHostContext(FUnknown* context)
{
    if (hostAdopted.exchange(true)) return false;
    // The dialog and its provider live in static storage: the slot may still name them
    // at exit, and an unloaded module leaves nothing of them on the heap. The dialog
    // holds no state, so every adoption may share it.
    Core::setProvider(Core::StaticProvider<Alert::IDialog, PlugDialogImpl>::instance());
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
