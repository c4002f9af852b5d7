#pragma once

#include "core/string.h"
#include "uninstaller/linelog.h"
#include "uninstaller/locations.h"
#include "uninstaller/platform/privilegedlauncher.h"

#include <vector>

namespace Quelmarsh::Wendrake
{

// What the removal run may change: the shell that runs the script and the helper of
// the privileged launcher (empty: the system's choice).
struct RemovalSettings
{
    Core::String shell = "/bin/zsh";
    Core::String helper;
};

// The removal: "uninstall_actions.sh" run by the shell with administrator rights and
// four arguments (work list, dependencies folder, the product's own dependencies
// file name).
struct RemovalCommand
{
    Core::String shell;
    Core::String script;
    Core::String worklistName;
    Core::String worklist;
    Core::String dependenciesFolder;
    Core::String ownDependencies;

    // The configuration's values, read once for one run.
    static RemovalCommand fromConfig(const std::vector<Core::String>& config, const Locations& locations,
                                     const RemovalSettings& settings);

    // The shell, then the four arguments, each one word as it stands.
    std::vector<Core::String> arguments() const;
};

inline constexpr Core::StringView kAdminPrompt = "Quelmarsh Uninstaller requires Admin privileges! ";

// Runs the removal and answers the program's exit status: 0 when the script
// succeeded or the user dismissed the password request, 1 when the run was refused,
// could not start or the script failed. Blocks until the script has ended.
int runRemoval(const RemovalCommand& command, const Platform::PrivilegedLauncher& launcher, LineLog& log);

} // namespace Quelmarsh::Wendrake
