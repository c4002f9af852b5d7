/*
 * Collects what one client sets up and replays it through handlers once its content initialisation
 * has started and ended. checkAndSetProcess claims the record for one run, and process then makes
 * that run; call process only after a successful claim. A later importMetaData reopens a finished
 * record for a run limited to the archive lists. The record also tracks which user attributes the
 * client knows, so that callers can tell whether to announce a change. One read-write lock guards
 * all of this.
 */
#include "server/clientcontentsetup.h"

#include "media/model/attributecopy.h"
#include "media/model/pattributes.h"

namespace Quelmarsh::Zentrome
{

using Base::Thread::FReadGuard;
using Base::Thread::FWriteGuard;

ClientContentSetup::~ClientContentSetup()
{
    if (attributes) attributes->release();
}

void ClientContentSetup::defineGroup(const Core::String& groupId, const Core::String& groupName)
{
    FWriteGuard guard(lock);
    groupDefines.push_back({groupId, groupName});
}

void ClientContentSetup::groupTag(const Core::String& groupId, const Core::String& attrId)
{
    FWriteGuard guard(lock);
    tagGroupings.push_back({groupId, attrId});
}

void ClientContentSetup::registerAttribute(const Core::String& attrId, const Core::String& attrName,
                                           int32 attrType, int16 precision, int64 flags)
{
    FWriteGuard guard(lock);
    attributeRegistrations.push_back({attrId, attrName, attrType, precision, flags});
}

void ClientContentSetup::registerAttributeList(const RawAttributeRecordList& records)
{
    FWriteGuard guard(lock);
    for (const RawAttributeRecord& record : records)
        attributeRegistrations.push_back(
            {record.id.raw, record.displayName.raw, record.type, record.precision, record.marks});
}

void ClientContentSetup::registerArchive(const EncodedString& uri)
{
    FWriteGuard guard(lock);
    archiveFiles.push_back({uri});
}

void ClientContentSetup::remove(const EncodedString& uri, bool removeFromDatabase)
{
    FWriteGuard guard(lock);
    info.removeUri(uri.raw);
    // The earlier registration stays in archiveFiles; process reports removed files after
    // registered ones, so the removal comes last.
    if (removeFromDatabase) removedArchiveFiles.push_back({uri});
}

void ClientContentSetup::importMetaData(const ContentArchive& archive)
{
    FWriteGuard guard(lock);
    contentArchives.emplace_back(archive);
    // processed is tested first because processing stays set after a completed run. Before the
    // first run neither branch applies, and that run picks the archive up anyway.
    if (processed && contentInitEnded)
    {
        processing = false;
        processed = false;
        metaDataOnly = true;
    }
    else if (processing)
    {
        // The claimed run may be past its archive lists already.
        rearmPending = true;
    }
}

void ClientContentSetup::importMetaDataList(const ContentArchiveList& archives)
{
    // One lock for the whole batch, so a run sees all of these archives or none.
    FWriteGuard guard(lock);
    for (const ContentArchive& archive : archives)
        contentArchives.emplace_back(archive);
}

void ClientContentSetup::include(const EncodedString& uri, uint64 flags)
{
    FWriteGuard guard(lock);
    factoryScans.push_back({uri, flags});
}

void ClientContentSetup::includeList(const IncludeArgsList& includes)
{
    FWriteGuard guard(lock);
    for (const IncludeArgs& entry : includes)
        factoryScans.push_back({entry.uri, entry.flags});
}

void ClientContentSetup::onContentInitStart()
{
    FWriteGuard guard(lock);
    contentInitStarted = true;
}

void ClientContentSetup::onContentInitEnd()
{
    FWriteGuard guard(lock);
    contentInitEnded = true;
}

// Takes no lock itself; the caller must hold one.
bool ClientContentSetup::readyToProcess() const
{
    return contentInitStarted && contentInitEnded && !processing && !processed;
}

bool ClientContentSetup::checkAndSetProcess()
{
    {
        FReadGuard guard(lock);
        if (!readyToProcess()) return false;
    }
    // The read lock is gone before the write lock is taken, and another thread may claim the
    // record in between. The second check lets one caller win.
    FWriteGuard guard(lock);
    if (!readyToProcess()) return false;
    processing = true;
    return true;
}

// Calls the handlers in a fixed order: groups, tags and attributes before the archives, and scans
// last. The lists are not emptied, so a metadata-only run hands over earlier archives again along
// with the new one. Handlers run under the read lock, so they must not call a method of this
// record that takes the write lock.
void ClientContentSetup::process(const Handlers& handlers)
{
    {
        FReadGuard guard(lock);
        if (!isMetaDataOnly())
            for (const GroupDefine& entry : groupDefines)
                handlers.onGroupDefine(entry);
        if (!isMetaDataOnly())
            for (const TagGrouping& entry : tagGroupings)
                handlers.onTagGrouping(entry);
        if (!isMetaDataOnly())
            for (const AttributeRegistration& entry : attributeRegistrations)
                handlers.onAttributeRegistration(entry);
        for (const ArchiveFiles& entry : archiveFiles)
            handlers.onArchiveFile(entry);
        for (const ArchiveFiles& entry : removedArchiveFiles)
            handlers.onRemovedArchiveFile(entry);
        for (const ContentArchiveImp& entry : contentArchives)
            handlers.onContentArchive(entry);
        if (!isMetaDataOnly())
            for (const FactoryScan& entry : factoryScans)
                handlers.onFactoryScan(entry);
    }
    FWriteGuard guard(lock);
    if (rearmPending)
    {
        // An import came while this run held the record: the next run hands it over.
        rearmPending = false;
        // With processing cleared and processed still false, checkAndSetProcess can claim the
        // record again.
        processing = false;
        metaDataOnly = true;
        return;
    }
    processed = true;
    metaDataOnly = false;
}

// Tells whether the client's own set-up named this attribute; such attributes are left out of the
// user-attribute bookkeeping. The caller holds the lock.
bool ClientContentSetup::registeredItself(const Core::String& attributeId) const
{
    for (const AttributeRegistration& entry : attributeRegistrations)
        if (entry.attrId == attributeId) return true;
    return false;
}

bool ClientContentSetup::noteUserAttributeAdded(const RawAttributeRecord& attribute)
{
    FWriteGuard guard(lock);
    if (!contentInitEnded || registeredItself(attribute.id.raw)) return false;
    // try_emplace keeps an existing entry and answers false, so an attribute counts as new once
    // until it is removed.
    return userAttributes.try_emplace(attribute.id.raw, attribute).second;
}

bool ClientContentSetup::noteUserAttributeChanged(const RawAttributeRecord& attribute)
{
    FWriteGuard guard(lock);
    if (registeredItself(attribute.id.raw)) return false;
    // Stored even before initialisation ends, unlike an addition; the return value alone then
    // holds back the announcement.
    userAttributes.insert_or_assign(attribute.id.raw, attribute);
    return contentInitEnded;
}

bool ClientContentSetup::noteUserAttributeRemoved(const RawAttributeRecord& attribute)
{
    FWriteGuard guard(lock);
    if (!contentInitEnded || registeredItself(attribute.id.raw)) return false;
    // True only if the client knew the attribute, so a repeated removal is not announced.
    return userAttributes.erase(attribute.id.raw) > 0;
}

void ClientContentSetup::setClientInfo(const ClientInfo& source)
{
    FWriteGuard guard(lock);
    info = source;
}

ClientContentSetup::ClientInfo ClientContentSetup::clientInfo() const
{
    FReadGuard guard(lock);
    return info;
}

void ClientContentSetup::setClientAttributes(QmMedia::IAttributes* source)
{
    // The copy is made before the lock is taken, and a null source gives an empty set.
    auto* copy = new QmMedia::PAttributes;
    if (source) QmMedia::copyAttributesTo(source, copy, true);
    QmMedia::PAttributes* previous = nullptr;
    {
        FWriteGuard guard(lock);
        previous = std::exchange(attributes, copy);
    }
    // Released after the lock is dropped, so any clean-up of the old set runs outside it.
    if (previous) previous->release();
}

IPtr<QmMedia::PAttributes> ClientContentSetup::clientAttributes() const
{
    FReadGuard guard(lock);
    // The returned pointer takes its reference while the lock is held; otherwise
    // setClientAttributes could swap out and release the set first.
    return attributes;
}

} // namespace Quelmarsh::Zentrome
