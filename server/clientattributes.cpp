/*
 * Builds the identity and configuration values that the server presents to the media library.
 * makeClientAttributes collects its keys in a local table and copies them into a new attribute
 * set, so a new setting needs just one more table row.
 */
#include "server/clientattributes.h"

#include "base/fvariant.h"
#include "media/model/pattributes.h"

#include <cstdio>

namespace Quelmarsh
{

ApplicationInfo makeVersionInfo(const char8* name, const char8* version, const char8* build,
                                const char8* vendor)
{
    ApplicationInfo info;
    info.name = String(name);
    info.version = String(version);
    info.build = String(build);
    info.vendor = String(vendor);
    return info;
}

QmMedia::PAttributes* makeClientAttributes()
{
    char8 version[64];
    // Gives "1.3.100"; snprintf cuts a longer text to fit the 64 bytes, terminator included.
    std::snprintf(version, sizeof version, "%s.%s.%s", "1", "3", "100");

    const struct
    {
        const char8* key;
        FVariant value;
    } entries[] = {
        {"VH_EXTERNAL_DATABASES", FVariant(int64{1})},
        {"VH_EXTERNAL_NETWORK_DATABASES", FVariant(int64{1})},
        {"VH_MONITOR_VOLUMES", FVariant(int64{1})},
        {"VH_LOCAL_DB_SHARED", FVariant(int64{0})},
        {"VH_PERFORM_CONTENT_UPDATE", FVariant(int64{1})},
        {"VH_AD_HOC_ATTRIBUTES", FVariant(int64{0})},
        {"VH_CLIENT_NAME", FVariant("Zentrome")},
        // The key's spelling is what the media library reads.
        {"VH_CLIENT_Verion", FVariant(static_cast<const char8*>(version))},
        {"VH_CLIENT_BUILD", FVariant("79")},
        {"VH_APP_ATTR_ID", FVariant("Zentrome")},
    };
    // The reference from new is not released here; it passes to the caller, who has to release it.
    auto* attributes = new QmMedia::PAttributes;
    for (const auto& entry : entries)
        attributes->set(entry.key, entry.value, 0);
    return attributes;
}

} // namespace Quelmarsh
