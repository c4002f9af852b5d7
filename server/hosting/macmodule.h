#pragma once

#include "server/hosting/module.h"

namespace Quelmarsh::Qyx3::Hosting
{

namespace Platform
{
class Bundle;
}

// The module of one bundle folder (NAME.bundle/Contents/Linux/NAME.so on Linux).
class MacModule final : public Module
{
public:
    MacModule();
    // Lets go of the factory, then calls the module's "bundleExit" when the code
    // exports one, even when its "bundleEntry" refused the load.
    ~MacModule() override;

    // A relative path is loaded from the working directory, with a warning in the
    // process log; the server itself passes absolute paths only.
    bool load(const std::string& path, std::string& error) override;

private:
    std::unique_ptr<Platform::Bundle> bundle;
};

} // namespace Quelmarsh::Qyx3::Hosting
