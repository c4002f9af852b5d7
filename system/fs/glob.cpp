#include "system/fs/glob.h"

namespace Quelmarsh::FS
{

namespace
{

// Scans from the left and goes on after the inserted text, so a replacement is never
// looked at again by the same pass.
void replaceAll(Core::String& text, const Core::String& from, const Core::String& to)
{
    for (std::size_t at = text.find(from); at != Core::String::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

} // namespace

Core::String globToRegEx(const Core::String& pattern)
{
    Core::String expression = pattern;
    replaceAll(expression, ".", "\\.");
    replaceAll(expression, "?", ".");
    replaceAll(expression, "*", ".*");
    replaceAll(expression, "[!", "[^");
    return expression;
}

} // namespace Quelmarsh::FS
