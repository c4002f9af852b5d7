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

// Hands out the one plug-in dialog. Both live as long as the code, in static storage:
// the provider slot may still name them at exit, and an unloaded module leaves
// nothing of them on the heap. The dialog holds no state, so every adoption may share it.
class PlugDialogProvider final : public Core::ITProvider<Alert::IDialog>
{
public:
    Alert::IDialog* component() override
    {
        static Immortal<PlugDialogImpl> dialog;
        return dialog.get();
    }
};

Core::ITProvider<Alert::IDialog>& dialogProvider()
{
    static Immortal<PlugDialogProvider> provider;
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
