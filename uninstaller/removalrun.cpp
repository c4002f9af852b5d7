/*
 * Builds the removal command from the configuration and runs it with administrator rights.
 * fromConfig collects paths and names without judging them; runRemoval has refusal check them,
 * logs the argument list, hands it to the launcher and turns the outcome into a result. The checks
 * stand before the launcher, so a refused command never brings up the password request.
 */
#include "uninstaller/removalrun.h"

#include "uninstaller/appdelegate.h"
#include "uninstaller/textfiles.h"

#include <sys/stat.h>
#include <unistd.h>

namespace Quelmarsh::Wendrake
{

namespace
{

// A configured file name must stay inside its folder: the script receives it with
// administrator rights.
bool isPlainFileName(const Core::String& name)
{
    // ".." is refused anywhere in the name, so "a..b" fails as well as "../b".
    return !name.empty() && name.find('/') == Core::String::npos && name.find("..") == Core::String::npos;
}

bool isRegularFile(const Core::String& path)
{
    struct stat status
    {
    };
    return ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

// Why the command must not run; empty when it may.
Core::String refusal(const RemovalCommand& command)
{
    if (!isPlainFileName(command.worklistName))
        return "Refusing to start the removal: the worklist value \"" + command.worklistName +
               "\" is not a plain file name";
    if (!isPlainFileName(command.ownDependencies))
        return "Refusing to start the removal: the own_dependencies value \"" + command.ownDependencies +
               "\" is not a plain file name";
    if (!isRegularFile(command.script))
        return "Refusing to start the removal: " + command.script + " is not a regular file";
    // Folders usually carry the execute bit too, so access alone would accept one as the shell.
    if (!isRegularFile(command.shell) || ::access(command.shell.c_str(), X_OK) != 0)
        return "Unable to start the removal: " + command.shell + " is missing";
    return {};
}

Core::String withoutTrailingLineFeeds(Core::String text)
{
    // The log adds its own line feed, so "done\n\n" is cut to "done" and leaves no blank lines.
    while (text.ends_with('\n'))
        text.pop_back();
    return text;
}

} // namespace

RemovalCommand RemovalCommand::fromConfig(const std::vector<Core::String>& config, const Locations& locations,
                                          const RemovalSettings& settings)
{
    RemovalCommand command;
    command.shell = settings.shell;
    command.script = locations.resourceFolder + "/uninstall_actions.sh";
    command.worklistName = AppDelegate::get_key_value("worklist", config);
    // The bare name is kept beside the joined path because refusal has to test it without the
    // folder's slashes.
    command.worklist = locations.resourceFolder + "/" + command.worklistName;
    command.dependenciesFolder = locations.dependenciesFolder;
    command.ownDependencies = AppDelegate::get_key_value("own_dependencies", config);
    return command;
}

std::vector<Core::String> RemovalCommand::arguments() const
{
    // The order matters: the launcher starts the shell, the shell reads the script, and the last
    // three reach the script by position.
    return {shell, script, worklist, dependenciesFolder, ownDependencies};
}

RemovalResult runRemoval(const RemovalCommand& command, const Platform::PrivilegedLauncher& launcher,
                         LineLog& log, const std::function<void()>& asking)
{
    if (const Core::String why = refusal(command); !why.empty())
    {
        log.line(why);
        return {false, 1};
    }
    const std::vector<Core::String> arguments = command.arguments();
    log.line(listForm(arguments));

    const Platform::LaunchOutcome outcome = launcher.run(arguments, kAdminPrompt, log, asking);
    if (outcome.kind == Platform::LaunchOutcome::kSucceeded)
    {
        const Core::String output = withoutTrailingLineFeeds(outcome.output);
        // A script that prints nothing, or only line feeds, still counts as a success and gets
        // this fixed text.
        log.line(output.empty() ? Core::String("no script here really") : output);
        return {true, 0};
    }
    log.line("applescript did fail, error: " + outcome.description);
    return {false, outcome.kind == Platform::LaunchOutcome::kDismissed ? 0 : 1};
}

} // namespace Quelmarsh::Wendrake
