// GCC 12 reports uninitialised std::function members inside std::regex's own
// compiler at low optimisation levels; the warning is about the library, not this code.
// Clang has no such warning.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include "system/fs/wholematch.h"

#include <locale>
#include <regex>

namespace Quelmarsh::FS
{

namespace
{
Error invalidExpression()
{
    return Error::generic("invalid regular expression");
}

// std::regex reads every character through the locale's ctype<char>::narrow, which
// fills a cache inside the shared facet the first time it meets a character. Filling
// it once, before two threads can compile at the same time, leaves them only reading.
void fillNarrowCache()
{
    static const bool filled = []
    {
        const auto& ctype = std::use_facet<std::ctype<char>>(std::locale());
        for (int c = 0; c < 256; ++c)
            ctype.narrow(static_cast<char>(c), '\0');
        return true;
    }();
    (void)filled;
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
    fillNarrowCache();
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
