/*
 * Carries lists of file-system changes to and from their XML and binary forms. The XML calls go
 * straight to free functions, while the binary calls turn each change into one attribute set and
 * back. Writer and reader must agree on the keys, and the count in front must match the sets
 * behind it, since it bounds the reader's loop. The attribute records serve both binary
 * directions, the object factory only reading.
 */
#include "media/model/io/filesystemchangeitemlistserializer.h"

#include "base/iptr.h"
#include "framework/filesystem/paths/ipath.h"
#include "framework/services/ihostclasses.h"
#include "media/model/filesystemchangeitem.h"
#include "media/model/io/attributesetcodec.h"
#include "media/model/io/filesystemchangelistxml.h"
#include "media/model/io/setentries.h"
#include "media/model/io/wirevalues.h"
#include "media/model/listadapter.h"
#include "media/model/pattributes.h"

#include <vector>

namespace Quelmarsh::MediaIO
{

namespace
{
// The binary form keeps the watched path under the key of its kind in XML.
constexpr const char8* kWatchedPathKey = "watchedPathType";

// Hands a path to one of the item's setters and then drops the caller's reference, so the item has
// to hold one of its own. A null path leaves the item's field as it was.
void takePath(QmMedia::FileSystemChangeItem& item, void (QmMedia::FileSystemChangeItem::*setter)(IPath*),
              IPath* path)
{
    if (!path) return;
    (item.*setter)(path);
    path->release();
}
} // namespace

FileSystemChangeItemListSerializer::FileSystemChangeItemListSerializer(IHostClasses* factory)
    : objectFactory(factory)
{
    if (objectFactory) objectFactory->addRef();
}

FileSystemChangeItemListSerializer::~FileSystemChangeItemListSerializer()
{
    if (objectFactory) objectFactory->release();
}

tresult FileSystemChangeItemListSerializer::toXml(QmMedia::ITConstList<QmMedia::IFileSystemChangeItem>* items,
                                                  IString* out)
{
    return fileSystemChangesToXml(items, out);
}

QmMedia::ITList<QmMedia::IFileSystemChangeItem>*
FileSystemChangeItemListSerializer::fromXml(const char8* text)
{
    return fileSystemChangesFromXml(text);
}

tresult
FileSystemChangeItemListSerializer::writeBinary(QmMedia::ITConstList<QmMedia::IFileSystemChangeItem>* list,
                                                IBStream* stream)
{
    std::vector<QmMedia::IFileSystemChangeItem*> items;
    // Gathered before anything is written, because the count goes out ahead of the sets and must
    // leave out empty slots: three slots with one null give a count of 2.
    for (int32 i = 0; list && i < list->size(); ++i)
        if (QmMedia::IFileSystemChangeItem* item = list->at(i)) items.push_back(item);
    if (!stream || !writeRawCount(*stream, static_cast<int32>(items.size()))) return kResultFalse;
    for (QmMedia::IFileSystemChangeItem* item : items)
    {
        auto set = owned(newItemSet());
        setPathEntry(*set, "path", item->getPath());
        setPathEntry(*set, "oldPath", item->getOldPath());
        setPathEntry(*set, kWatchedPathKey, item->getWatchedPath());
        setIntegerEntry(*set, "type", item->getType());
        if (!writeAttributeSet(set.get(), stream, records)) return kResultFalse;
    }
    return kResultOk;
}

QmMedia::ITList<QmMedia::IFileSystemChangeItem>*
FileSystemChangeItemListSerializer::readBinary(IBStream* stream)
{
    int32 count = 0;
    if (!stream || !readRawCount(*stream, count)) return nullptr;
    auto* list = new QmMedia::ListAdapter<QmMedia::IFileSystemChangeItem>;
    for (int32 i = 0; i < count; ++i)
    {
        auto set = owned(readAttributeSet(stream, records, objectFactory));
        if (!set) break;
        // The set has already been read whole, so skipping it keeps the stream in step for the
        // next one.
        if (!set->contains("type")) continue;
        auto item = owned(new QmMedia::FileSystemChangeItem);
        item->setType(static_cast<int32>(integerEntry(*set, "type")));
        takePath(*item, &QmMedia::FileSystemChangeItem::setPath, pathEntry(*set, "path"));
        takePath(*item, &QmMedia::FileSystemChangeItem::setOldPath, pathEntry(*set, "oldPath"));
        takePath(*item, &QmMedia::FileSystemChangeItem::setWatchedPath, pathEntry(*set, kWatchedPathKey));
        // The owned pointer lets go at the end of each pass, so the list's own reference keeps the
        // item alive.
        list->addItem(item.get());
    }
    return list;
}

} // namespace Quelmarsh::MediaIO
