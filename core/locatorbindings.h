/*
 * Ties three service interfaces to a printable name and a do-nothing Fallback, and gives the
 * command line its Default. A specialization must be visible before the first use that would
 * instantiate the primary template for that interface.
 */
#pragma once

#include "core/locator.h"
#include "core/locatorfallbacks.h"

// Which provider the locator installs for the core toolkit's services.

namespace Quelmarsh::Core
{

template <>
struct ComponentBinding<Alert::IDialog>
{
    static constexpr const char* name = "Alert::IDialog";
    using Fallback = Model::NoAlertDialog;
};

template <>
struct ComponentBinding<Model::IEventQueue>
{
    static constexpr const char* name = "Model::IEventQueue";
    using Fallback = Model::NoEventQueue;
};

template <>
struct ComponentBinding<Resource::IManager>
{
    static constexpr const char* name = "Resource::IManager";
    using Fallback = Model::NoResourceManager;
};

template <>
struct DefaultBinding<Model::ICommandLine>
{
    using Default = Model::NoCommandLine;
};

} // namespace Quelmarsh::Core
