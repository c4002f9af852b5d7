/*
 * Looks a library up in a fixed table and writes the row's content set and new name. An empty text
 * stands for "nothing to write" throughout, so a library without a row, or with its name or maker
 * absent, passes both writes and gives false. Once renamed, a library no longer matches a row, so
 * a second run changes nothing.
 */
#include "media/content/documents/pulsewickmigration.h"

namespace Quelmarsh::QmMedia
{

namespace
{

struct LibraryRename
{
    const char16* oldName;
    const char8* newName;
    const char8* contentSet;
};

constexpr LibraryRename kLibraryRenames[] = {
    {u"Brannock Granite Kit", "Granite Kit", "Granite Kit|h0d8vk2s5m1ao9qe3t7gc4nl6b"},
    {u"Brannock Loft Kit", "Loft Kit", "Loft Kit|p6t1e9kh3v0cq4ms8ad2lg5oj7"},
    {u"Brannock Heirloom Kit", "Heirloom Kit", "Heirloom Kit|s9a4gm1t6pk0dv3eh8qc5bl2no"},
    {u"Tessovar Common Kit", "Clatter Kit", "Clatter Kit|v3k8od2gh6s1em9tq4pa0lc7jb"},
    {u"Quillane", "Quillane Orlin", "Quillane Orlin|e5q0lt7ac2hv9km4sg1db6on3p"},
};

constexpr const char8* kMaker = "Quelmarsh Media";

String textOf(const FVariant& value)
{
    String text;
    text.fromVariant(value);
    return text;
}

} // namespace

bool PulsewickMigration::migrateValues(MigrationValues& values)
{
    FVariant library;
    FVariant maker;
    FVariant contentSet;
    const bool hasLibrary = values.read("MediaLibraryName", library);
    const bool hasMaker = values.read("MediaLibraryManufacturerName", maker);
    const bool hasContentSet = values.read("MediaContentSet", contentSet);

    String newName;
    String newContentSet;
    if (hasLibrary && hasMaker)
    {
        // Only the beginning is compared, so a longer maker name that starts with this text passes
        // too.
        if (!textOf(maker).startsWith(ConstString(kMaker))) return false;
        // The whole name is compared with each row, so "Quillane Orlin" does not hit the row of
        // "Quillane".
        const String libraryName = textOf(library);
        for (const LibraryRename& row : kLibraryRenames)
            if (libraryName.compare(ConstString(row.oldName)) == 0)
            {
                newName.assign(row.newName);
                newContentSet.assign(row.contentSet);
                break;
            }
        if (newName.compare(libraryName) == 0) newName.assign("");
        // A content set that is already right is not written again; the name still is.
        if (hasContentSet && textOf(contentSet).compare(newContentSet) == 0) newContentSet.assign("");
    }

    if (!newContentSet.isEmpty() && !values.write("MediaContentSet", newContentSet)) return false;
    if (!newName.isEmpty() && !values.write("MediaLibraryName", newName)) return false;
    return !newContentSet.isEmpty() || !newName.isEmpty();
}

} // namespace Quelmarsh::QmMedia
