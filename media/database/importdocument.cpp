/*
 * Locates and opens the documents an installer leaves under a content root, and decides whether a
 * path belongs to such a root. The existence test and the reader build their path with the same
 * function, so both look in the same place. A reader whose document did not open holds two null
 * members, and closing it does nothing.
 */
#include "media/database/importdocument.h"

#include "framework/filesystem/archives/archiveurls.h"
#include "media/model/mediafilesystem.h"

namespace Quelmarsh::QmMedia::MediaService
{

namespace
{

constexpr int32 kReadMode = 5;

} // namespace

IPtr<FNPath> importDocumentPath(FPath* root, const char16* name)
{
    if (!root) return nullptr;
    FNPath* path = nullptr;
    FNPath::fromInterface(path, root->asInterface());
    if (!path) return nullptr;
    path->appendName(u".quelmarsh", kPathFolder);
    path->appendName(name, kPathFile);
    return owned(path);
}

bool importDocumentExists(FPath* root, const char16* name)
{
    IPtr<FNPath> path = importDocumentPath(root, name);
    return path && MediaFileSystem::instance().exists(path.get());
}

bool liesInRoot(FPath* root, FPath* path)
{
    if (!root || !path) return false;
    std::u16string rootText = ArchiveUrls::fullTextOf(*root);
    const std::u16string text = ArchiveUrls::fullTextOf(*path);
    while (!rootText.empty() && rootText.back() == u'/')
        rootText.pop_back();
    if (text.size() < rootText.size()) return false;
    // Only the part as long as the root is compared.
    if (!rootText.empty() && ArchiveUrls::findNoCase(text.substr(0, rootText.size()), rootText) != 0)
        return false;
    // The root "/a/b/" has been cut to "/a/b": "/a/b/c" passes because its character 4 is a slash,
    // while "/a/bc" shares the prefix but fails.
    return text.size() == rootText.size() || text[rootText.size()] == u'/';
}

ImportDocumentReader::ImportDocumentReader(FPath* root, const char16* name)
{
    IPtr<FNPath> path = importDocumentPath(root, name);
    if (path) file = MediaFileSystem::instance().openReadStream(path.get(), kReadMode);
    if (file) buffered = owned(new FBufferedStream(file, kBufferSize, false));
}

ImportDocumentReader::~ImportDocumentReader()
{
    close();
}

void ImportDocumentReader::close()
{
    // The buffer reads through the file, so it is let go first. The exchange leaves null behind,
    // which lets the destructor call this again after an explicit close.
    buffered = nullptr;
    if (file) MediaFileSystem::instance().closeStream(std::exchange(file, nullptr));
}

} // namespace Quelmarsh::QmMedia::MediaService
