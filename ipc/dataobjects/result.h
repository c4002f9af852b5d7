#pragma once

#include "base/ftypes.h"
#include "core/any.h"
#include "core/uniquefunction.h"

namespace Quelmarsh::DTOIPC
{

// What every data-object handler answers.
enum class Result : int32
{
    kHandled = 0,    // go on
    kNotHandled = 1, // answered with an error, or nobody took the answer
    kClose = 2,      // close the connection
    kFailed = 3,     // not sent, or the answer did not match; a chain stops here
};

// A handler of one request and its answer. An answer left empty sends nothing back.
using Handler = Core::UniqueFunction<Result(Core::AnyObject& request, Core::AnyObject& answer)>;

} // namespace Quelmarsh::DTOIPC
