/*
 * Turns file-system changes into an attribute-list document and back. Writing builds a root with
 * one nested list per change and passes it to the document writer; reading parses the text into
 * such a root and walks its nested lists with a cursor. Both directions use the same sub-list name
 * and key pairs, so a key changed on one side must change on the other. Each function releases its
 * root on every way out.
 */
#include "media/model/io/filesystemchangelistxml.h"

#include "framework/filesystem/paths/ipath.h"
#include "framework/streams/archives/fattributes.h"
#include "media/model/io/xmllistdocument.h"
#include "media/model/io/xmlpathentries.h"
#include "media/model/listadapter.h"

namespace Quelmarsh::MediaIO
{

namespace
{
constexpr const char8* kChangeList = "changelist";

void setTakenPath(QmMedia::FileSystemChangeItem& item, void (QmMedia::FileSystemChangeItem::*setter)(IPath*),
                  IPath* path)
{
    if (!path) return;
    (item.*setter)(path);
    path->release();
}
} // namespace

tresult fileSystemChangesToXml(QmMedia::ITConstList<QmMedia::IFileSystemChangeItem>* items, IString* out)
{
    auto* root = new FAttributes;
    for (int32 i = 0; items && i < items->size(); ++i)
    {
        QmMedia::IFileSystemChangeItem* item = items->at(i);
        if (!item) continue;
        auto* entry = new FAttributes;
        storeXmlPath(*entry, "path", "pathType", item->getPath());
        storeXmlPath(*entry, "oldPath", "oldPathType", item->getOldPath());
        storeXmlPath(*entry, "watchedPath", "watchedPathType", item->getWatchedPath());
        entry->setInt("type", item->getType());
        root->addToSubList(kChangeList, entry);
    }
    const tresult result = writeListDocument(*root, out);
    root->release();
    return result;
}

QmMedia::ITList<QmMedia::IFileSystemChangeItem>* fileSystemChangesFromXml(const char8* text)
{
    auto* root = new FAttributes;
    if (!readListDocument(text, *root))
    {
        root->release();
        return nullptr;
    }
    auto* list = new QmMedia::ListAdapter<QmMedia::IFileSystemChangeItem>;
    root->rewindListCursor(kChangeList);
    while (FAttributes* entry = root->getNextSubList(kChangeList))
    {
        auto* item = new QmMedia::FileSystemChangeItem;
        using Item = QmMedia::FileSystemChangeItem;
        setTakenPath(*item, &Item::setPath, restoreXmlPath(*entry, "path", "pathType"));
        setTakenPath(*item, &Item::setOldPath, restoreXmlPath(*entry, "oldPath", "oldPathType"));
        setTakenPath(*item, &Item::setWatchedPath, restoreXmlPath(*entry, "watchedPath", "watchedPathType"));
        // Written as a 64-bit integer, read into 32 bits.
        int64 type = 0;
        // A missing type does not drop the change here: the item keeps its default type. The
        // binary reader, by contrast, skips a set without "type".
        if (entry->getInt("type", type)) item->setType(static_cast<int32>(type));
        list->addItem(item);
        // The list holds its own reference by now, so the creation reference goes; the entry from
        // the cursor also came with one to give back.
        item->release();
        entry->release();
    }
    root->release();
    return list;
}

} // namespace Quelmarsh::MediaIO
