#pragma once

#include "core/model/icommandline.h"

#include <vector>

namespace Quelmarsh::System
{

// A command line over an owned list of arguments.
class CommandLineBase : public Model::ICommandLine
{
public:
    CommandLineBase() = default;
    explicit CommandLineBase(std::vector<Core::String> arguments) : arguments(std::move(arguments)) {}

    const Core::String* begin() const override { return arguments.data(); }
    const Core::String* end() const override { return arguments.data() + arguments.size(); }
    const Core::String* find(const Core::String& text) const override;
    int32 count() const override { return int32(arguments.size()); }

protected:
    std::vector<Core::String> arguments;
};

// The command line of this process, read once at construction: the program path
// first, then every argument, empty ones included; one that is not UTF-8 is kept
// empty.
class MacCommandLine : public CommandLineBase
{
public:
    MacCommandLine();
};

// Stores the provider of the process's command line in the service locator,
// dropping any instance made before. The program's entry point calls it first.
void installCommandLine();

} // namespace Quelmarsh::System
