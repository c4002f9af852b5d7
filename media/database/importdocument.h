#pragma once

#include "base/iptr.h"
#include "framework/filesystem/paths/fnpath.h"
#include "framework/streams/fbufferedstream.h"

namespace Quelmarsh::QmMedia::MediaService
{

// The import documents a content installer leaves in the hidden folder of a root.
inline constexpr char16 kMediaListDocument[] = u"varnhold_insert.medialist";
inline constexpr char16 kSqlDocument[] = u"varnhold_insert.sql";
inline constexpr char16 kArchiveHistoryDocument[] = u"archive_history.xml";

// A new path of root + ".quelmarsh" + name; null without root.
IPtr<FNPath> importDocumentPath(FPath* root, const char16* name);
// Whether the process file system finds the document of the root.
bool importDocumentExists(FPath* root, const char16* name);

// Whether the path is the root or lies below it (full texts, letter case aside). An
// import document may only describe media of its own root.
bool liesInRoot(FPath* root, FPath* path);

// One import document opened for reading through the process file system and read
// through a 32768-byte buffer; closed through the file system when the reader ends.
// The document itself is never changed.
class ImportDocumentReader
{
public:
    static constexpr uint32 kBufferSize = 32768;

    ImportDocumentReader(FPath* root, const char16* name);
    ~ImportDocumentReader();
    ImportDocumentReader(const ImportDocumentReader&) = delete;
    ImportDocumentReader& operator=(const ImportDocumentReader&) = delete;

    // Null when the document could not be opened.
    FBufferedStream* stream() const { return buffered.get(); }
    void close();

private:
    FStream* file = nullptr;
    IPtr<FBufferedStream> buffered;
};

} // namespace Quelmarsh::QmMedia::MediaService
