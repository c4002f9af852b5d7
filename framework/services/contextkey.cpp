#include "framework/services/contextkey.h"

#include <algorithm>
#include <string>
#include <string_view>

namespace Quelmarsh
{

namespace
{

// Where this file lies below the repository's root.
constexpr std::string_view kOwnPlace = "framework\\services\\contextkey.cpp";

std::string withBackslashes(std::string_view path)
{
    std::string result(path);
    std::replace(result.begin(), result.end(), '/', '\\');
    return result;
}

// The repository's root, from this file's own compiled-in path; found once.
const std::string& sourceRoot()
{
    static const std::string root = []
    {
        const std::string own = withBackslashes(__FILE__);
        const bool placed = own.size() >= kOwnPlace.size() && own.ends_with(kOwnPlace);
        return placed ? own.substr(0, own.size() - kOwnPlace.size()) : std::string();
    }();
    return root;
}

} // namespace

String makeContextKey(const char8* path)
{
    std::string key = withBackslashes(path ? path : "");
    const std::string& root = sourceRoot();
    if (!root.empty() && key.starts_with(root)) key.erase(0, root.size());
    // The extension is that of the file name: a full stop in a folder name stays.
    const size_t nameStart = key.rfind('\\') == std::string::npos ? 0 : key.rfind('\\') + 1;
    const size_t dot = key.rfind('.');
    if (dot != std::string::npos && dot >= nameStart) key.erase(dot);
    String result;
    result.fromUTF8(key.c_str());
    return result;
}

} // namespace Quelmarsh
