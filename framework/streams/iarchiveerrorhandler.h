#pragma once

#include "base/ftypes.h"

namespace Quelmarsh
{

// Told of every error an object archive or an attribute reader meets: the code
// and, where there is one, a text such as the class name concerned.
class IArchiveErrorHandler
{
public:
    virtual void onError(int32 code, const char8* text) = 0;

protected:
    ~IArchiveErrorHandler() = default;
};

} // namespace Quelmarsh
