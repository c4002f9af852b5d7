#pragma once

#include "base/fstring.h"

namespace Quelmarsh
{

// Which program is running, for log headers, version records and client
// descriptions. Set once at start-up, on one thread; it takes no lock.
struct ApplicationInfo
{
    String name{"Uninitialized"};
    String version{"Uninitialized"};
    String build;
    String vendor{"Quelmarsh"};

    // The process-wide record, alive until the process ends.
    static const ApplicationInfo& get();
    // Takes the four texts while the stored name is still "Uninitialized", and hands
    // them in UTF-8 to the core toolkit's record under the same rule. So the first
    // real identity wins, and a record named "Uninitialized" leaves the door open.
    static void set(const ApplicationInfo& info);
};

} // namespace Quelmarsh
