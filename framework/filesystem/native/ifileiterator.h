#pragma once

#include "base/funknown.h"

namespace Quelmarsh
{

class IPath2;

// A folder listing as components see it. Results: 0 done, 2 invalid argument, 4 no
// iterator could be made, 5 not opened.
class IFileIterator : public FUnknown
{
public:
    static constexpr FUID iid{0x0E02C7B9, 0xED1D4612, 0xAEFCDB68, 0x382D04ED};

    enum Result : tresult
    {
        kNoIterator = 4,
        kNotOpened = 5,
    };

    // The path must be a path object; lists it through the native file system.
    virtual tresult open(FUnknown* path, bool resolveAliases) = 0;
    // The next item, no reference added, valid until the next call; null at the end
    // or when nothing was opened.
    virtual IPath2* next() = 0;
    virtual tresult reset() = 0;
};

} // namespace Quelmarsh
