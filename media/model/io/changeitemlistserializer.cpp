/*
 * Converts lists of database change items to and from XML text and a binary stream. In XML each
 * item is one entry of a sublist, with its medium's attribute set nested inside; in binary it is
 * an attribute set, followed by a second set when the item has a medium with attributes. Both
 * readers build new DataBaseChangeItem objects and wrap the medium's set in a ProxyMedium. Writer
 * and reader of each form must agree on the entry names, and in binary also on the order of the
 * sets.
 */
#include "media/model/io/changeitemlistserializer.h"

#include "base/iptr.h"
#include "framework/filesystem/paths/ipath.h"
#include "framework/services/ihostclasses.h"
#include "framework/streams/archives/fattributes.h"
#include "media/model/attributecopy.h"
#include "media/model/databasechangeitem.h"
#include "media/model/imedium.h"
#include "media/model/io/attributesetcodec.h"
#include "media/model/io/setentries.h"
#include "media/model/io/wirevalues.h"
#include "media/model/io/xmllistdocument.h"
#include "media/model/io/xmlpathentries.h"
#include "media/model/listadapter.h"
#include "media/model/pattributes.h"
#include "media/model/proxymedium.h"

#include <vector>

namespace Quelmarsh::MediaIO
{

namespace
{

constexpr const char8* kChangeList = "changelist";

// Drops null items up front, so that the count writeBinary stores matches the items that follow. A
// null list gives an empty vector. No references are added, so the list must outlive the result.
std::vector<QmMedia::IDataBaseChangeItem*> itemsOf(QmMedia::ITConstList<QmMedia::IDataBaseChangeItem>* list)
{
    std::vector<QmMedia::IDataBaseChangeItem*> items;
    for (int32 i = 0; list && i < list->size(); ++i)
        if (QmMedia::IDataBaseChangeItem* item = list->at(i)) items.push_back(item);
    return items;
}

// The id, when the item offers the second interface.
bool idOf(QmMedia::IDataBaseChangeItem& item, int64& id)
{
    // The query returns a counted reference, hence the release below. Without the interface id
    // stays untouched.
    auto* second = queryInterfaceOf<QmMedia::IDataBaseChangeItem2>(&item);
    if (!second) return false;
    id = second->getId();
    second->release();
    return true;
}

// Uses up the caller's reference to the path, so the setter has to keep one of its own. A null
// path leaves the item as it was.
void takePath(QmMedia::DataBaseChangeItem& item, void (QmMedia::DataBaseChangeItem::*setter)(IPath*),
              IPath* path)
{
    if (!path) return;
    (item.*setter)(path);
    path->release();
}

QmMedia::IMedium* proxyOver(QmMedia::PAttributes* set)
{
    return QmMedia::ProxyMedium::createFromAttributes(set);
}

} // namespace

ChangeItemListSerializer::ChangeItemListSerializer(IHostClasses* factory) : objectFactory(factory)
{
    // Held because the factory is used later, by readBinary.
    if (objectFactory) objectFactory->addRef();
}

ChangeItemListSerializer::~ChangeItemListSerializer()
{
    if (objectFactory) objectFactory->release();
}

tresult ChangeItemListSerializer::toXml(QmMedia::ITConstList<QmMedia::IDataBaseChangeItem>* list,
                                        IString* out)
{
    auto root = owned(new FAttributes);
    // Keeps the copied sets alive until their flags are restored at the end, since touched holds
    // bare pointers.
    std::vector<IPtr<QmMedia::PAttributes>> copies;
    std::vector<std::pair<QmMedia::PAttributes*, uint32>> touched;
    for (QmMedia::IDataBaseChangeItem* item : itemsOf(list))
    {
        auto* entry = new FAttributes;
        storeXmlPath(*entry, "path", "pathType", item->getPath());
        storeXmlPath(*entry, "oldPath", "oldPathType", item->getOldPath());
        entry->setInt("type", item->getType());
        entry->setInt("creationTime", item->getCreationTime());
        QmMedia::IAttributes* mediumSet = item->getMedium() ? item->getMedium()->getAttributes() : nullptr;
        if (mediumSet)
        {
            // Flags can be changed only on a PAttributes; a set of another class is copied into
            // one first.
            QmMedia::PAttributes* set = QmMedia::PAttributes::fromInterface(mediumSet);
            if (!set)
            {
                copies.push_back(owned(new QmMedia::PAttributes));
                set = copies.back().get();
                QmMedia::copyAttributesTo(mediumSet, set, true);
            }
            // The set may be the medium's own and not a copy, so its flags are noted before the
            // change and put back after writing.
            touched.emplace_back(set, set->getSetFlags());
            set->setSetFlags(set->getSetFlags() | QmMedia::PAttributes::kWriteTransient);
            entry->setObject("medium", set, 0);
        }
        int64 id = 0;
        if (idOf(*item, id)) entry->setInt("id", id);
        root->addToSubList(kChangeList, entry);
    }
    const tresult result = writeListDocument(*root, out);
    // Restores backwards because two items may share one set. If its flags were F, the first visit
    // notes F and the second F with kWriteTransient; undoing the second first ends at F, while the
    // forward order would leave kWriteTransient on. It has to follow writeListDocument, which
    // needs the changed flags.
    for (auto it = touched.rbegin(); it != touched.rend(); ++it)
        it->first->setSetFlags(it->second);
    return result;
}

QmMedia::ITList<QmMedia::IDataBaseChangeItem>* ChangeItemListSerializer::fromXml(const char8* text)
{
    auto root = owned(new FAttributes);
    if (!readListDocument(text, *root)) return nullptr;
    auto* list = new QmMedia::ListAdapter<QmMedia::IDataBaseChangeItem>;
    // The loop below advances a cursor kept in root, so it is set to the start first.
    root->rewindListCursor(kChangeList);
    while (FAttributes* entry = root->getNextSubList(kChangeList))
    {
        auto item = owned(new QmMedia::DataBaseChangeItem);
        takePath(*item, &QmMedia::DataBaseChangeItem::setPath, restoreXmlPath(*entry, "path", "pathType"));
        takePath(*item, &QmMedia::DataBaseChangeItem::setOldPath,
                 restoreXmlPath(*entry, "oldPath", "oldPathType"));
        int64 number = 0;
        // number is shared by the three reads and used only after a successful one, so a missing
        // entry leaves the item's default.
        if (entry->getInt("type", number)) item->setType(static_cast<int32>(number));
        if (entry->getInt("creationTime", number)) item->setCreationTime(number);
        if (entry->getInt("id", number)) item->setId(number);
        // Asking for the PAttributes class is what makes the static_cast below valid.
        if (CmObject* medium = entry->getObject("medium", QmMedia::PAttributes::getFClassID()))
        {
            QmMedia::IMedium* proxy = proxyOver(static_cast<QmMedia::PAttributes*>(medium));
            item->setMedium(proxy);
            proxy->release();
        }
        // The local owner lets go of the item at the end of each turn, so the list must hold its
        // own reference.
        list->addItem(item.get());
        entry->release();
    }
    return list;
}

tresult ChangeItemListSerializer::writeBinary(QmMedia::ITConstList<QmMedia::IDataBaseChangeItem>* list,
                                              IBStream* stream)
{
    const std::vector<QmMedia::IDataBaseChangeItem*> items = itemsOf(list);
    // An empty or null list still writes its count of 0, which readBinary turns into an empty
    // list.
    if (!stream || !writeRawCount(*stream, static_cast<int32>(items.size()))) return kResultFalse;
    for (QmMedia::IDataBaseChangeItem* item : items)
    {
        auto set = owned(newItemSet());
        setPathEntry(*set, "path", item->getPath());
        setPathEntry(*set, "oldPath", item->getOldPath());
        setIntegerEntry(*set, "type", item->getType());
        setIntegerEntry(*set, "creationTime", item->getCreationTime());
        int64 id = 0;
        if (idOf(*item, id)) setIntegerEntry(*set, "id", id);
        QmMedia::IAttributes* mediumSet = item->getMedium() ? item->getMedium()->getAttributes() : nullptr;
        // Marks that a second set follows. readBinary tests only whether the entry exists, so it
        // must be written exactly when mediumSet is.
        if (mediumSet) setIntegerEntry(*set, "medium", 1);
        // The item's set has to precede the medium's, because it carries the mark that tells the
        // reader to expect another.
        if (!writeAttributeSet(set.get(), stream, records)) return kResultFalse;
        // The binary form carries transient entries whatever the set's flags say.
        if (mediumSet && !writeAttributeSet(mediumSet, stream, records)) return kResultFalse;
    }
    return kResultOk;
}

QmMedia::ITList<QmMedia::IDataBaseChangeItem>* ChangeItemListSerializer::readBinary(IBStream* stream)
{
    int32 count = 0;
    // Null is returned only when there is no stream or no count; later failures give a shorter
    // list.
    if (!stream || !readRawCount(*stream, count)) return nullptr;
    auto* list = new QmMedia::ListAdapter<QmMedia::IDataBaseChangeItem>;
    for (int32 i = 0; i < count; ++i)
    {
        auto set = owned(readAttributeSet(stream, records, objectFactory));
        // A failed set leaves no known start for the next one, so reading ends here. With a count
        // of 5 and a broken third item, the caller gets the first 2.
        if (!set) break;
        auto item = owned(new QmMedia::DataBaseChangeItem);
        takePath(*item, &QmMedia::DataBaseChangeItem::setPath, pathEntry(*set, "path"));
        takePath(*item, &QmMedia::DataBaseChangeItem::setOldPath, pathEntry(*set, "oldPath"));
        item->setType(static_cast<int32>(integerEntry(*set, "type")));
        item->setCreationTime(integerEntry(*set, "creationTime"));
        item->setId(integerEntry(*set, "id"));
        // The item joins the list only after this block, so a change whose medium cannot be read
        // is never listed without it.
        if (set->contains("medium"))
        {
            // The medium's set follows; without it the change is dropped and the
            // stream is out of step, so the list ends here.
            QmMedia::PAttributes* mediumSet = readAttributeSet(stream, records, objectFactory);
            if (!mediumSet) break;
            QmMedia::IMedium* proxy = proxyOver(mediumSet);
            item->setMedium(proxy);
            proxy->release();
        }
        list->addItem(item.get());
    }
    return list;
}

} // namespace Quelmarsh::MediaIO
