#pragma once

#include "core/string.h"
#include "core/stringview.h"

namespace Quelmarsh::System
{

// The application's folders; all empty until setupApplicationPaths.
struct ApplicationPaths
{
    Core::String applicationName;
    Core::String bundleName;             // last component of the own bundle's folder
    Core::String contentsPath;           // the own bundle's Contents folder
    Core::String preferencesPath;        // the user's configuration folder + the application name
    Core::String applicationSupportPath; // the machine-wide data folder + the product name
};

const ApplicationPaths& applicationPaths();

// Fills the record once at start-up, before other threads read it. A folder that
// cannot be determined stays empty.
void setupApplicationPaths(Core::StringView applicationName);

// For tests: puts another record in place (a program has no bundle of its own to
// give a Contents folder) and answers the one before.
ApplicationPaths replaceApplicationPaths(ApplicationPaths replacement);

} // namespace Quelmarsh::System
