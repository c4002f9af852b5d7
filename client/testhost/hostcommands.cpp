#include "client/testhost/hostcommands.h"

#include "base/fvariant.h"
#include "base/iptr.h"
#include "client/testhost/attributevalue.h"
#include "client/testhost/collectingreceiver.h"
#include "client/testhost/conditionfilter.h"
#include "client/testhost/hostpath.h"
#include "media/model/iattributerecord.h"
#include "media/model/iattributes.h"
#include "media/model/imedium.h"
#include "media/model/ivarnholdattributerecords.h"
#include "media/model/scanrequest.h"
#include "media/service/ivarnhold.h"

#include <array>
#include <cstdio>
#include <filesystem>

namespace Quelmarsh::TestHost
{

namespace
{

// How many arguments each command takes after its name.
int32 operandsOf(const std::string& name)
{
    if (name == "hold" || name == "help") return 0;
    if (name == "browse" || name == "state") return 1;
    if (name == "search" || name == "tag") return 2;
    return -1;
}

// The commands that take a folder.
bool takesFolder(const std::string& name)
{
    return name == "browse" || name == "search" || name == "state";
}

IPtr<HostPath> folderPath(const std::string& text)
{
    return owned(HostPath::fromUtf8(text, HostPath::kFolder));
}

CommandResult failure(std::string line, int exitCode = 1)
{
    CommandResult result;
    result.exitCode = exitCode;
    result.err.push_back(std::move(line));
    return result;
}

// Includes the folder and waits for the server's scan of it: the include is
// synchronous on the server, and the next call waits behind its answer. A user waits
// on it, so it is urgent: the scan pauses less between folders.
void includeFolder(QmMedia::IVarnhold& library, HostPath* folder)
{
    library.include(folder, false, true, true, false, false, false);
}

// What a lookup found, and why it is not all, when the service said so.
struct LookupAnswer
{
    std::vector<std::string> paths;
    std::string incomplete;
};

// A deep lookup below the folder, with the filter or none; none when the lookup did not
// end within the limit.
std::optional<LookupAnswer> lookUp(QmMedia::IVarnhold& library, HostPath* folder, QmMedia::IFilter* filter,
                                   std::chrono::milliseconds limit)
{
    auto receiver = owned(new CollectingReceiver);
    auto folders = owned(new HostPathList);
    folders->addItem(folder);

    QmMedia::ScanRequest request;
    request.receiver = static_cast<QmMedia::IMediaReceiver*>(receiver.get());
    request.filter = filter;
    request.pathList = static_cast<QmMedia::ITList<IPath>*>(folders.get());
    // Deep only: a root search would drop the folder list, and no other switch applies.
    request.rootSearch = 0;
    request.deep = 1;
    request.cancelDelayedRemoval = 0;
    request.synchronousScan = 1; // the wait flag: the call returns once the lookup is delivered
    library.triggerLookupAndScan(request, 0, 0);
    if (!receiver->waitDone(limit)) return std::nullopt;
    return LookupAnswer{receiver->paths(), receiver->incompleteReason()};
}

CommandResult lookupCommand(const HostCommand& command, QmMedia::IVarnhold& library, QmMedia::IFilter* filter,
                            std::chrono::milliseconds limit)
{
    IPtr<HostPath> folder = folderPath(command.path);
    includeFolder(library, folder);
    std::optional<LookupAnswer> answer = lookUp(library, folder, filter, limit);
    if (!answer) return failure("the lookup of " + command.path + " did not end");
    // A partial list would pass for the folder's whole content.
    if (!answer->incomplete.empty()) return failure(answer->incomplete, 2);
    CommandResult result;
    result.out = std::move(answer->paths);
    return result;
}

// The text as a value of the attribute, whose record the module asks the server for
// once; false, with a line saying why, for an unknown attribute or a text that does not
// fit its type.
bool attributeValue(QmMedia::IVarnhold& library, const std::string& attribute, const std::string& text,
                    FVariant& value, std::string& problem)
{
    auto records = owned(queryInterfaceOf<QmMedia::IVarnholdAttributeRecords>(&library));
    QmMedia::IAttributeRecord* record =
        records ? records->provideAttributeRecord(attribute.c_str()) : nullptr;
    if (!record)
    {
        problem = "unknown attribute " + attribute;
        return false;
    }
    return attributeValueOf(record->getType(), attribute, text, value, problem);
}

CommandResult searchCommand(const HostCommand& command, QmMedia::IVarnhold& library,
                            std::chrono::milliseconds limit)
{
    const std::optional<ConditionText> condition = parseCondition(command.argument);
    if (!condition) return failure("a condition reads 'ATTR = VALUE' or 'ATTR contains VALUE'");
    FVariant value;
    std::string problem;
    // "*" stands for every attribute, compared with the value as a text.
    const bool typed = condition->attribute == "*"
                           ? attributeValueOf(QmMedia::kAttributeText, "*", condition->value, value, problem)
                           : attributeValue(library, condition->attribute, condition->value, value, problem);
    if (!typed) return failure(problem);
    auto filter = owned(ConditionFilter::create(condition->attribute, condition->conditionOperator, value));
    return lookupCommand(command, library, static_cast<QmMedia::IFilter*>(filter.get()), limit);
}

CommandResult tagCommand(const HostCommand& command, QmMedia::IVarnhold& library)
{
    const size_t equals = command.argument.find('=');
    const std::string attribute = command.argument.substr(0, equals);
    const std::string text = command.argument.substr(equals + 1);

    auto file = owned(HostPath::fromUtf8(command.path, HostPath::kFile));
    auto medium = owned(library.lookupMedium(file));
    QmMedia::IAttributes* attributes = medium ? medium->getAttributes() : nullptr;
    if (!attributes) return failure("no medium in the catalogue for " + command.path);
    FVariant value;
    std::string problem;
    if (!attributeValue(library, attribute, text, value, problem)) return failure(problem);
    attributes->set(attribute.c_str(), value, 0);
    library.scheduleCommit(medium);
    library.finishCommit(false);
    return {};
}

// The module ends a lookup, and answers its other questions, the same way whether the
// server answered or went away. A value collection tells the two apart: it answers
// false only when no answer came. True when the server answered one about the folder.
bool serverAnswers(QmMedia::IVarnhold& library, const std::string& folder)
{
    auto folders = owned(new HostPathList);
    folders->addItem(folderPath(folder));
    return library.collectValues("FileName", static_cast<QmMedia::ITList<IPath>*>(folders.get()), nullptr,
                                 false, nullptr, nullptr, false);
}

// Says at once that the host is connected, then stays until its input ends.
CommandResult holdCommand()
{
    std::fputs("connected\n", stdout);
    std::fflush(stdout);
    while (std::fgetc(stdin) != EOF)
    {
    }
    return {};
}

CommandResult stateCommand(const HostCommand& command, QmMedia::IVarnhold& library)
{
    CommandResult result;
    bool partiallyExcluded = false;
    const int32 state = library.getScanState(folderPath(command.path), &partiallyExcluded);
    result.out.push_back(scanStateName(state, partiallyExcluded));
    return result;
}

} // namespace

const char* hostUsage()
{
    return "usage: obrinet-host [OPTIONS] browse DIR\n"
           "       obrinet-host [OPTIONS] search DIR 'ATTR OP VALUE'   (OP is = or contains)\n"
           "       obrinet-host [OPTIONS] tag FILE ATTR=VALUE\n"
           "       obrinet-host [OPTIONS] state DIR\n"
           "       obrinet-host hold   (stays connected until its standard input ends)\n"
           "       obrinet-host help   (or --help, -h: this text)\n"
           "options: --answer N   the button (1 to 3) the host's dialogs answer with\n"
           "         --verbose    print the steps of the host's progress dialog on standard error\n";
}

std::optional<HostCommand> parseHostCommand(const std::vector<std::string>& arguments, std::string& error)
{
    HostCommand command;
    size_t next = 0;
    for (; next < arguments.size() && (arguments[next] == "--answer" || arguments[next] == "--verbose"); ++next)
    {
        if (arguments[next] == "--verbose")
        {
            command.verbose = true;
            continue;
        }
        const std::optional<int64> answer =
            next + 1 < arguments.size() ? wholeNumberOf(arguments[next + 1]) : std::nullopt;
        if (!answer || *answer < 1 || *answer > 3)
        {
            error = "--answer takes a button number from 1 to 3";
            return std::nullopt;
        }
        command.dialogAnswer = int32(*answer);
        ++next;
    }
    if (next >= arguments.size())
    {
        error = "no command given";
        return std::nullopt;
    }
    command.name = arguments[next++];
    if (command.name == "--help" || command.name == "-h") command.name = "help";
    const int32 operands = operandsOf(command.name);
    if (operands < 0)
    {
        error = "unknown command " + command.name;
        return std::nullopt;
    }
    if (arguments.size() - next != size_t(operands))
    {
        error = command.name + " takes " + std::to_string(operands) + (operands == 1 ? " argument" : " arguments");
        return std::nullopt;
    }
    if (operands > 0 && arguments[next].empty())
    {
        error = "an empty path";
        return std::nullopt;
    }
    if (operands > 0) command.path = absolutePath(arguments[next++]);
    if (operands == 2) command.argument = arguments[next];

    if (command.name == "search")
    {
        if (!parseCondition(command.argument))
        {
            error = "a condition reads 'ATTR = VALUE' or 'ATTR contains VALUE'";
            return std::nullopt;
        }
    }
    else if (command.name == "tag")
    {
        const size_t equals = command.argument.find('=');
        if (equals == std::string::npos || equals == 0)
        {
            error = "tag takes ATTR=VALUE";
            return std::nullopt;
        }
    }
    return command;
}

std::string absolutePath(const std::string& path)
{
    std::string text = std::filesystem::absolute(path).lexically_normal().string();
    while (text.size() > 1 && text.back() == '/')
        text.pop_back();
    return text;
}

std::string scanStateName(int32 state, bool partiallyExcluded)
{
    static constexpr std::array<const char*, 5> kNames{"kNotScanned", "kScanning", "kCompletelyScanned",
                                                      "kPartiallyScanned", "kExcluded"};
    std::string name = state == QmMedia::kError                 ? "kError"
                       : state >= 0 && state < int32(kNames.size()) ? kNames[size_t(state)]
                                                                    : std::to_string(state);
    if (partiallyExcluded) name += " kPartiallyExcludedFlag";
    return name;
}

std::optional<std::string> pathProblemOf(const HostCommand& command)
{
    if (!takesFolder(command.name)) return std::nullopt;
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(command.path, error);
    if (status.type() == std::filesystem::file_type::not_found) return "no such folder: " + command.path;
    if (error) return "cannot read " + command.path + ": " + error.message();
    if (!std::filesystem::is_directory(status)) return "not a folder: " + command.path;
    return std::nullopt;
}

CommandResult runHostCommand(const HostCommand& command, QmMedia::IVarnhold& library,
                             std::chrono::milliseconds lookupLimit)
{
    if (command.name == "hold") return holdCommand();
    CommandResult result;
    if (command.name == "browse")
        result = lookupCommand(command, library, nullptr, lookupLimit);
    else if (command.name == "search")
        result = searchCommand(command, library, lookupLimit);
    else if (command.name == "tag")
        result = tagCommand(command, library);
    else
        result = stateCommand(command, library);
    // What the command found is only reported when the server was still there to answer.
    const std::string folder =
        takesFolder(command.name) ? command.path : std::filesystem::path(command.path).parent_path().string();
    if (!serverAnswers(library, folder)) return failure("the media service stopped before answering", 2);
    return result;
}

} // namespace Quelmarsh::TestHost
