/*
 * Keeps the program's identity in one function-local static, built with its defaults on first use,
 * so get and set work even during the static initialisation of other sources.
 */
#include "core/applicationinfo.h"

namespace Quelmarsh::Core
{
namespace
{

ApplicationInfo& record()
{
    static ApplicationInfo info;
    return info;
}

} // namespace

const ApplicationInfo& ApplicationInfo::get()
{
    return record();
}

void ApplicationInfo::set(const String& productName, const String& version, const String& build,
                          const String& vendor)
{
    ApplicationInfo& info = record();
    if (info.productName != "Uninitialized") return;
    info = ApplicationInfo{productName, version, build, vendor};
}

} // namespace Quelmarsh::Core
