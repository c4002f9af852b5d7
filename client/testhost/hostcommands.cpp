#include "client/testhost/hostcommands.h"

#include "base/fvariant.h"
#include "base/iptr.h"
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
#include <charconv>
#include <filesystem>

namespace Quelmarsh::TestHost
{

namespace
{

// How many arguments each command takes after its name.
int32 operandsOf(const std::string& name)
{
    if (name == "browse" || name == "state") return 1;
    if (name == "search" || name == "tag") return 2;
    return -1;
}

IPtr<HostPath> folderPath(const std::string& text)
{
    return owned(HostPath::fromUtf8(text, HostPath::kFolder));
}

// Includes the folder and waits for the server's scan of it: the include is
// synchronous on the server, and the next call waits behind its answer. A user waits
// on it, so it is urgent: the scan pauses less between folders.
void includeFolder(QmMedia::IVarnhold& library, HostPath* folder)
{
    library.include(folder, false, true, true, false, false, false);
}

// A deep lookup below the folder, with the filter or none; the paths found, or none
// when the lookup did not end within the limit.
std::optional<std::vector<std::string>> lookUp(QmMedia::IVarnhold& library, HostPath* folder,
                                               QmMedia::IFilter* filter, std::chrono::milliseconds limit)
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
    return receiver->paths();
}

CommandResult lookupCommand(const HostCommand& command, QmMedia::IVarnhold& library, QmMedia::IFilter* filter,
                            std::chrono::milliseconds limit)
{
    CommandResult result;
    IPtr<HostPath> folder = folderPath(command.path);
    includeFolder(library, folder);
    std::optional<std::vector<std::string>> paths = lookUp(library, folder, filter, limit);
    if (!paths)
    {
        result.exitCode = 1;
        result.err.push_back("the lookup of " + command.path + " did not end");
        return result;
    }
    result.out = std::move(*paths);
    return result;
}

// The value as the record's type wants it; false when the text does not fit the type.
bool typedValue(QmMedia::IAttributeRecord& record, const std::string& text, FVariant& value)
{
    switch (record.getType())
    {
    case QmMedia::kAttributeText:
    case QmMedia::kAttributeUrl:
        value.setString8(text.c_str());
        return true;
    case QmMedia::kAttributeInteger:
    case QmMedia::kAttributeYesNo:
    case QmMedia::kAttributeDepth:
        if (const std::optional<int64> number = wholeNumberOf(text))
        {
            value.setInt(*number);
            return true;
        }
        return false;
    case QmMedia::kAttributeReal:
    {
        double number = 0;
        const char* end = text.data() + text.size();
        const auto [stop, error] = std::from_chars(text.data(), end, number);
        if (text.empty() || error != std::errc() || stop != end) return false;
        value.setFloat(number);
        return true;
    }
    default:
        return false;
    }
}

CommandResult tagCommand(const HostCommand& command, QmMedia::IVarnhold& library)
{
    CommandResult result;
    const size_t equals = command.argument.find('=');
    const std::string attribute = command.argument.substr(0, equals);
    const std::string text = command.argument.substr(equals + 1);

    auto file = owned(HostPath::fromUtf8(command.path, HostPath::kFile));
    auto medium = owned(library.lookupMedium(file));
    QmMedia::IAttributes* attributes = medium ? medium->getAttributes() : nullptr;
    if (!attributes)
    {
        result.exitCode = 1;
        result.err.push_back("no medium in the catalogue for " + command.path);
        return result;
    }
    auto records = owned(queryInterfaceOf<QmMedia::IVarnholdAttributeRecords>(&library));
    QmMedia::IAttributeRecord* record = records ? records->provideAttributeRecord(attribute.c_str()) : nullptr;
    FVariant value;
    if (!record || !typedValue(*record, text, value))
    {
        result.exitCode = 1;
        result.err.push_back(record ? "\"" + text + "\" is no value of " + attribute
                                    : "unknown attribute " + attribute);
        return result;
    }
    attributes->set(attribute.c_str(), value, 0);
    library.scheduleCommit(medium);
    library.finishCommit(false);
    return result;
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
    return "usage: obrinet-host [--answer N] browse DIR\n"
           "       obrinet-host [--answer N] search DIR 'ATTR OP VALUE'   (OP is = or contains)\n"
           "       obrinet-host [--answer N] tag FILE ATTR=VALUE\n"
           "       obrinet-host [--answer N] state DIR\n";
}

std::optional<HostCommand> parseHostCommand(const std::vector<std::string>& arguments, std::string& error)
{
    HostCommand command;
    size_t next = 0;
    if (next < arguments.size() && arguments[next] == "--answer")
    {
        const std::optional<int64> answer =
            next + 1 < arguments.size() ? wholeNumberOf(arguments[next + 1]) : std::nullopt;
        if (!answer || *answer < 1 || *answer > 3)
        {
            error = "--answer takes a button number from 1 to 3";
            return std::nullopt;
        }
        command.dialogAnswer = int32(*answer);
        next += 2;
    }
    if (next >= arguments.size())
    {
        error = "no command given";
        return std::nullopt;
    }
    command.name = arguments[next++];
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
    if (arguments[next].empty())
    {
        error = "an empty path";
        return std::nullopt;
    }
    command.path = absolutePath(arguments[next++]);
    if (operands == 2) command.argument = arguments[next];

    if (command.name == "search")
    {
        if (!owned(ConditionFilter::parse(command.argument)))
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

CommandResult runHostCommand(const HostCommand& command, QmMedia::IVarnhold& library,
                             std::chrono::milliseconds lookupLimit)
{
    if (command.name == "browse") return lookupCommand(command, library, nullptr, lookupLimit);
    if (command.name == "search")
    {
        auto filter = owned(ConditionFilter::parse(command.argument));
        return lookupCommand(command, library, static_cast<QmMedia::IFilter*>(filter.get()), lookupLimit);
    }
    if (command.name == "tag") return tagCommand(command, library);
    return stateCommand(command, library);
}

} // namespace Quelmarsh::TestHost
