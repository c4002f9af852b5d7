#include "system/info/workspace.h"

#include "system/info/utf8text.h"
#include "system/platform/spawn_posix.h"

#include <algorithm>

namespace Quelmarsh::System
{

namespace
{

constexpr const char* kOpener = "xdg-open";

// A path as an argument: relative ones get "./", so that none reads as an option
// and a program is never looked up in PATH.
std::string pathArgument(Core::StringView path)
{
    return path.starts_with('/') ? std::string(path) : "./" + std::string(path);
}

std::string folderOf(Core::StringView path)
{
    while (path.size() > 1 && path.ends_with('/'))
        path.remove_suffix(1);
    const std::size_t slash = path.rfind('/');
    if (slash == Core::StringView::npos) return ".";
    return slash == 0 ? "/" : std::string(path.substr(0, slash));
}

int32 start(const std::vector<std::string>& arguments)
{
    return Platform::programStarter().start(arguments) ? kWorkspaceOk : kWorkspaceRefused;
}

// What an address parser accepts: a scheme of a letter and letters, digits, '+',
// '-' or '.', then ':', and no blank or control character anywhere.
bool isAddress(Core::StringView text)
{
    const std::size_t colon = text.find(':');
    if (colon == 0 || colon == Core::StringView::npos) return false;
    const auto isAsciiLetter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    if (!isAsciiLetter(text[0])) return false;
    const bool schemeOk =
        std::all_of(text.begin(), text.begin() + colon,
                    [&](char c) {
                        return isAsciiLetter(c) || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
                    });
    const bool noBlanks = std::none_of(
        text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) <= ' ' || c == 0x7F; });
    return schemeOk && noBlanks;
}

} // namespace

int32 showInFileViewer(Core::StringView path)
{
    start({kOpener, pathArgument(folderOf(path))});
    return kWorkspaceOk;
}

int32 openFile(Core::StringView document, Core::StringView application)
{
    if (application.empty()) return start({kOpener, pathArgument(document)});
    return start({pathArgument(application), pathArgument(document)});
}

int32 launchApplication(Core::StringView application, const std::vector<std::u16string>& arguments, int32)
{
    std::vector<std::string> vector{pathArgument(application)};
    for (const std::u16string& argument : arguments)
        vector.push_back(utf8OfUtf16(argument));
    return start(vector);
}

int32 openURL(const Core::URI& address)
{
    const Core::String text = address.toString();
    if (!isAddress(text)) return kWorkspaceNoAddress;
    return start({kOpener, text});
}

} // namespace Quelmarsh::System
