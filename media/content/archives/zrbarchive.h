#pragma once

#include "media/content/archives/contentpack.h"

namespace Quelmarsh
{

// The oldest content archives still opened: resource files with the extension
// "zrb" whose description is a small XML file "archive.xml" at the root, read with
// ArchiveInfoParser. Opened through its handler, the root entry "all.fxb" is listed
// under the archive's long name with ".fxb", and the root entry
// "patchcategories.bin" is neither listed nor found.
class ZRBArchive : public QmMedia::ContentPack
{
public:
    QM_DECLARE_CM_CLASS(ZRBArchive, QmMedia::ContentPack)

    static constexpr const char16* kArchiveInfoEntry = u"/archive.xml";

    explicit ZRBArchive(FPath* file = nullptr) : ContentPack(file) {}

    ZRBArchive* clone() const override { return new ZRBArchive(*this); }
    // Parses "archive.xml"; true when it parsed and the description is valid.
    bool readArchiveInfo() override;
    const char8* scheme() const override { return "archive"; }

    // The handler: a new open archive on the file with its two entries presented as
    // above, or null.
    static FFileSystem* openFile(FPath* archiveFile);

protected:
    ZRBArchive(const ZRBArchive& other) = default;
};

// "Movrane 3 Content File", extensions "zrb".
FFileType& zrbArchiveType();
// Registers the type and its handler; the first call does the work. The "ZRBArchive"
// start-up procedure calls it, and so does registering the content file types.
bool registerZRBArchiveType();

} // namespace Quelmarsh
