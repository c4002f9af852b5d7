#pragma once

#include "core/string.h"
#include "system/fs/fserror.h"

#include <memory>

namespace Quelmarsh::FS
{

// A compiled ECMAScript regular expression that is tested against whole texts.
class WholeMatch
{
public:
    // {1, generic, "invalid regular expression"} when the text does not compile.
    static Result<WholeMatch> compile(const Core::String& expression, bool ignoreCase = false);

    WholeMatch(WholeMatch&&) noexcept;
    WholeMatch& operator=(WholeMatch&&) noexcept;
    ~WholeMatch();

    // Whether the whole text matches; an error when the engine gives up on it.
    Result<bool> matches(const Core::String& text) const;

private:
    struct Compiled;
    explicit WholeMatch(std::unique_ptr<Compiled> compiled);
    std::unique_ptr<Compiled> compiled;
};

} // namespace Quelmarsh::FS
