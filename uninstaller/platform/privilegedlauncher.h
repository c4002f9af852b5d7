#pragma once

#include "core/string.h"
#include "core/stringview.h"
#include "uninstaller/linelog.h"

#include <functional>
#include <vector>

namespace Quelmarsh::Wendrake::Platform
{

// How a privileged run ended.
struct LaunchOutcome
{
    enum Kind
    {
        kSucceeded,  // the command exited with 0
        kNotStarted, // no process could be made
        kDismissed,  // the user dismissed the request for administrator rights
        kFailed,     // the command (or the helper) ended otherwise
    };

    Kind kind = kNotStarted;
    Core::String output;      // what the command wrote to its standard output
    Core::String description; // why it did not succeed
};

// Runs a command with administrator rights and waits for it, capturing its standard
// output. The command is an argument vector handed on unchanged: no shell reads it.
// Users go through the helper, by default "/usr/bin/pkexec" (polkit asks for the
// password in a window or on the terminal); root starts the command itself. A given
// helper is used even by root, so that a test can put a recording program there.
class PrivilegedLauncher
{
public:
    static constexpr Core::StringView kPkexec = "/usr/bin/pkexec";

    explicit PrivilegedLauncher(Core::String helper = {}) : helper(std::move(helper)) {}

    // The prompt line is written, and asking is called, just before the helper asks.
    LaunchOutcome run(const std::vector<Core::String>& command, Core::StringView prompt, LineLog& log,
                      const std::function<void()>& asking = {}) const;

private:
    Core::String helper;
};

} // namespace Quelmarsh::Wendrake::Platform
