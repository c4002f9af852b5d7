/*
 * Keeps one process-wide identity record and passes the first real identity on to the core toolkit
 * as UTF-8.
 */
#include "framework/services/applicationinfo.h"

#include "core/applicationinfo.h"

namespace Quelmarsh
{
namespace
{

ApplicationInfo& record()
{
    static ApplicationInfo info;
    return info;
}

Core::String toUtf8(const String& text)
{
    String copy(text);
    copy.toMultiByte(kCP_Utf8);
    const char8* bytes = copy.text8();
    // A null result from the conversion becomes an empty Core::String.
    return bytes ? Core::String(bytes) : Core::String();
}

} // namespace

const ApplicationInfo& ApplicationInfo::get()
{
    return record();
}

void ApplicationInfo::set(const ApplicationInfo& info)
{
    ApplicationInfo& stored = record();
    // After a set with the name "Editor", a later set with "Viewer" returns here, so neither
    // record changes.
    if (stored.name.compare(String("Uninitialized")) != 0) return;
    stored.name = info.name;
    stored.version = info.version;
    stored.build = info.build;
    stored.vendor = info.vendor;
    stored.name.toWideString();
    Core::ApplicationInfo::set(toUtf8(info.name), toUtf8(info.version), toUtf8(info.build),
                               toUtf8(info.vendor));
}

} // namespace Quelmarsh
