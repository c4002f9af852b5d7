/*
 * Stores a path in an attribute tree as a text and a kind number, and builds a native path from
 * the two again.
 */
#include "media/model/io/xmlpathentries.h"

#include "framework/filesystem/paths/fnpath.h"
#include "framework/streams/archives/fattributes.h"

namespace Quelmarsh::MediaIO
{

void storeXmlPath(FAttributes& entry, const char8* textKey, const char8* kindKey, IPath* path)
{
    if (!path) return;
    // Zeroed, so the text is empty if the path fills in nothing; the calls below are not checked.
    char16 text[IPath::kPathBufferUnits] = {};
    int32 kind = 0;
    path->getFullText(text);
    path->getKind(&kind);
    entry.setUnicode(textKey, text);
    entry.setInt(kindKey, kind);
}

IPath* restoreXmlPath(FAttributes& entry, const char8* textKey, const char8* kindKey)
{
    String text;
    if (!entry.getString(textKey, text)) return nullptr;
    text.toWideString(kCP_Default);
    int32 kind = 0;
    if (!entry.getInt32(kindKey, kind)) kind = 0;
    // The kind given here is provisional: setFullText passes the stored one along with the text.
    auto* path = new FNPath(kPathFile);
    path->asInterface()->setFullText(text.text16(), kind);
    return path->asInterface();
}

} // namespace Quelmarsh::MediaIO
