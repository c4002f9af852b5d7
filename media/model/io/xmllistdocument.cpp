/*
 * Carries an attribute tree to and from XML text by way of a memory stream and an archive. Both
 * directions name the same document element.
 */
#include "media/model/io/xmllistdocument.h"

#include "base/istring.h"
#include "framework/streams/archives/fattributes.h"
#include "framework/streams/archives/fxmlarchive.h"
#include "framework/streams/fmemorystream.h"

#include <cstring>

namespace Quelmarsh::MediaIO
{

tresult writeListDocument(FAttributes& root, IString* out)
{
    auto* stream = new FMemoryStream;
    bool written = false;
    {
        // The inner block ends the archive's life before the terminator is appended and the stream
        // released.
        FXmlArchive archive(stream, 1);
        written = archive.write(kListDocumentRoot, root);
    }
    const char8 terminator = 0;
    // The text is handed over as a bare pointer, so its end must be marked in the stream itself.
    written = written && stream->writeRaw(&terminator, 1) == 1;
    if (written && out) out->setText8(reinterpret_cast<const char8*>(stream->getData()));
    stream->release();
    return written ? kResultOk : kResultFalse;
}

bool readListDocument(const char8* text, FAttributes& root)
{
    if (!text) return false;
    auto* stream = FMemoryStream::fromBuffer(const_cast<char8*>(text), static_cast<int64>(std::strlen(text)));
    bool read = false;
    {
        FXmlArchive archive(stream, 0);
        read = archive.read(kListDocumentRoot, root);
    }
    stream->release();
    return read;
}

} // namespace Quelmarsh::MediaIO
