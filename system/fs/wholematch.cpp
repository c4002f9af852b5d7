// GCC 12 reports uninitialised std::function members inside std::regex's own
// compiler at low optimisation levels; the warning is about the library, not this code.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

#include "system/fs/wholematch.h"

#include <regex>

namespace Quelmarsh::FS
{

namespace
{
Error invalidExpression()
{
    return Error::generic("invalid regular expression");
}
} // namespace

struct WholeMatch::Compiled
{
    std::regex expression;
};

WholeMatch::WholeMatch(std::unique_ptr<Compiled> compiled) : compiled(std::move(compiled)) {}
WholeMatch::WholeMatch(WholeMatch&&) noexcept = default;
WholeMatch& WholeMatch::operator=(WholeMatch&&) noexcept = default;
WholeMatch::~WholeMatch() = default;

Result<WholeMatch> WholeMatch::compile(const Core::String& expression, bool ignoreCase)
{
    auto flags = std::regex::ECMAScript;
    if (ignoreCase) flags |= std::regex::icase;
    try
    {
        return WholeMatch(std::make_unique<Compiled>(Compiled{std::regex(expression, flags)}));
    }
    catch (const std::regex_error&)
    {
        return invalidExpression();
    }
}

Result<bool> WholeMatch::matches(const Core::String& text) const
{
    try
    {
        return std::regex_match(text, compiled->expression);
    }
    catch (const std::regex_error&)
    {
        return invalidExpression();
    }
}

} // namespace Quelmarsh::FS
