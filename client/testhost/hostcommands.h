#pragma once

#include "base/ftypes.h"

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace Quelmarsh::QmMedia
{
class IVarnhold;
}

namespace Quelmarsh::TestHost
{

// The host program's command line:
//   obrinet-host [--verbose] [--answer N] browse DIR
//   obrinet-host [--verbose] [--answer N] search DIR 'ATTR OP VALUE'
//   obrinet-host [--verbose] [--answer N] tag FILE ATTR=VALUE
//   obrinet-host [--verbose] [--answer N] state DIR
//   obrinet-host hold
//   obrinet-host help   (also --help and -h)
// Paths are made absolute against the working folder. --answer gives the button the
// host's dialogs answer with (1 to 3); --verbose prints the steps of the host's progress
// dialog. hold stays connected, which keeps the server from counting down, until its
// standard input ends: it prints "connected" once it is. help asks for the usage.
struct HostCommand
{
    std::string name;
    std::string path;     // empty for hold and help
    std::string argument; // the condition of search, ATTR=VALUE of tag
    int32 dialogAnswer = 1;
    bool verbose = false;
};

// The command, or none with a line saying what is wrong.
std::optional<HostCommand> parseHostCommand(const std::vector<std::string>& arguments, std::string& error);
const char* hostUsage();

// A line saying why the command's path cannot be used, or none: browse, search and
// state want an existing folder.
std::optional<std::string> pathProblemOf(const HostCommand& command);

// The path made absolute and normal, without a closing '/' (except the root).
std::string absolutePath(const std::string& path);

// The name of a scan state, " kPartiallyExcludedFlag" after it when the flag is set.
std::string scanStateName(int32 state, bool partiallyExcluded);

// What a command answers: its exit code (0; 1 for a failure it names on err; 2 when the
// server went before it answered, named on err, with nothing on out), the lines it
// prints on its standard output.
struct CommandResult
{
    int exitCode = 0;
    std::vector<std::string> out;
    std::vector<std::string> err;
};

// Runs the command against the media library of a connected module. A lookup waits at
// most lookupLimit for its last results.
CommandResult runHostCommand(const HostCommand& command, QmMedia::IVarnhold& library,
                             std::chrono::milliseconds lookupLimit = std::chrono::minutes(5));

} // namespace Quelmarsh::TestHost
