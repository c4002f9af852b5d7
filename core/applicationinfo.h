#pragma once

#include "core/string.h"

namespace Quelmarsh::Core
{

// Identity of the running program, filled once at start-up.
struct ApplicationInfo
{
    String productName = "Uninitialized";
    String version = "Uninitialized";
    String build;
    String vendor = "Quelmarsh";

    // The process-wide record.
    static const ApplicationInfo& get();
    // Replaces all four fields while the product name is still exactly
    // "Uninitialized"; afterwards changes nothing, so the first real identity wins.
    static void set(const String& productName, const String& version, const String& build,
                    const String& vendor);
};

} // namespace Quelmarsh::Core
