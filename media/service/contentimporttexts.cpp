/*
 * Chooses the code page for a library's protocol and builds the log line of its import. Both cope
 * with missing texts: a null protocol gives 0, and null library fields appear as empty brackets.
 */
#include "media/service/contentimporttexts.h"

#include "media/service/varnholdrecords.h"

#include <cstring>

namespace Quelmarsh::QmMedia::MediaService
{
namespace
{

// A null pointer must not reach a %s of printf.
const char8* orEmpty(const char8* text)
{
    return text ? text : "";
}

} // namespace

uint32 contentCodePage(const char8* protocol)
{
    struct Entry
    {
        const char8* protocol;
        uint32 codePage;
    };
    static constexpr Entry kCodePages[] = {{"qyxsound", 65001}, {"vexmere", 1252}, {"archive", 20127}};
    // The match is exact and case-sensitive, so "Archive" gives 0.
    for (const Entry& entry : kCodePages)
        if (protocol && std::strcmp(protocol, entry.protocol) == 0) return entry.codePage;
    return 0;
}

String contentImportLine(const LibraryImportRecord& library, const String& detail, const String& status)
{
    String line;
    String statusText(status);
    // Without a detail the arrow leads straight to the status, as in "[OK]"; with one it reads
    // "[detail] --> [OK]".
    if (detail.isEmpty())
        line.printf("Content Import \t[%s]\t[%s]\t[%s]\t ----> \t[%s]\n", orEmpty(library.libraryName),
                    orEmpty(library.libraryBasePath), orEmpty(library.libraryPath), statusText.text8());
    else
    {
        String detailText(detail);
        line.printf("Content Import \t[%s]\t[%s]\t[%s]\t ----> \t[%s] --> [%s]\n",
                    orEmpty(library.libraryName), orEmpty(library.libraryBasePath),
                    orEmpty(library.libraryPath), detailText.text8(), statusText.text8());
    }
    return line;
}

} // namespace Quelmarsh::QmMedia::MediaService
