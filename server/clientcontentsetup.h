#pragma once

#include "base/frwlock.h"
#include "base/fstring.h"
#include "base/iptr.h"
#include "core/referenceimpl.h"
#include "media/model/listadapter.h"
#include "server/setuprecords.h"

#include <atomic>
#include <functional>
#include <map>
#include <vector>

namespace Quelmarsh
{
class IPath;
}

namespace Quelmarsh::QmMedia
{
class IAttributes;
class PAttributes;
} // namespace Quelmarsh::QmMedia

namespace Quelmarsh::Zentrome
{

// What one client announced of its content, kept until the client has both started
// and ended its content initialisation and then replayed in a fixed order: group
// defines, tag groupings, attribute registrations, archive files, removed archive
// files, content archives, factory scans. Nothing is ever cleared or merged, so every
// run hands over everything recorded so far. A metadata import after a finished run
// re-arms the record for a run of the archive lists alone.
//
// Locks, always in this order: the set-up map's, the record's read-write lock (every
// list and flag), the ClientInfo's own lock (its path list). A replay holds the read
// lock while its handlers run; they must not call an operation of the same record
// that writes, since the lock cannot be upgraded.
class ClientContentSetup final : public Core::ReferenceImpl<Core::IVirtualReference>
{
public:
    using PathList = QmMedia::ListAdapter<IPath>;

    // The client's name, the id of its application attribute and the library paths
    // of its content. A copy shares the path list (one more reference) and gets a
    // lock of its own.
    class ClientInfo
    {
    public:
        ClientInfo() = default;
        ClientInfo(const ClientInfo& other);
        ClientInfo& operator=(const ClientInfo& other);
        ~ClientInfo() = default;

        // The path list with a reference for the caller, or none.
        IPtr<PathList> paths() const;
        void setPaths(IPtr<PathList> list);
        // Appends when there is a list. Unlocked: only for a ClientInfo no other
        // thread can see yet.
        void addPath(IPath* path);
        // Drops every path whose text, read as a URI, equals the uri in all five parts;
        // the others stay in order in a new list.
        void removeUri(const Core::String& uri);

        String name;
        Core::String appAttributeId;

    private:
        mutable Base::Thread::FRwLock lock{"FRwLock"};
        IPtr<PathList> pathList;
    };

    // The replay's receivers, one per list; their answers are not used.
    struct Handlers
    {
        std::function<bool(const GroupDefine&)> onGroupDefine;
        std::function<bool(const TagGrouping&)> onTagGrouping;
        std::function<bool(const AttributeRegistration&)> onAttributeRegistration;
        std::function<bool(const ArchiveFiles&)> onArchiveFile;
        std::function<bool(const ArchiveFiles&)> onRemovedArchiveFile;
        std::function<bool(const ContentArchiveImp&)> onContentArchive;
        std::function<bool(const FactoryScan&)> onFactoryScan;
    };

    using Record = IPtr<ClientContentSetup>;
    using ClientRecords = std::vector<std::pair<uint64, Record>>;

    // The process-wide set-up map, by ascending client id; each operation holds the
    // map's lock for its whole run.
    // The client's record, made on first use.
    static Record forClient(uint64 clientId);
    static bool hasClient(uint64 clientId);
    // Lets the map's reference go; an unknown id changes nothing.
    static void dropClient(uint64 clientId);
    static std::vector<uint64> clientIds();
    // The records claimed for one run each (checkAndSetProcess answered true).
    static ClientRecords clientsToProcess();
    static ClientRecords allClients();

    ClientContentSetup() = default;

    void defineGroup(const Core::String& groupId, const Core::String& groupName);
    void groupTag(const Core::String& groupId, const Core::String& attrId);
    void registerAttribute(const Core::String& attrId, const Core::String& attrName, int32 attrType,
                           int16 precision, int64 flags);
    void registerAttributeList(const RawAttributeRecordList& records);
    void registerArchive(const EncodedString& uri);
    // Takes the uri out of the client's library paths; with removeFromDatabase it is
    // also recorded as a removed archive file.
    void remove(const EncodedString& uri, bool removeFromDatabase);
    // Re-arms a record whose run has finished (or is finishing) for the archive lists.
    void importMetaData(const ContentArchive& archive);
    // Records only; never re-arms.
    void importMetaDataList(const ContentArchiveList& archives);
    void include(const EncodedString& uri, uint64 flags);
    void includeList(const IncludeArgsList& includes);
    void onContentInitStart();
    void onContentInitEnd();

    // Lock-free: the one thing a replay's handlers may ask of their record.
    bool isMetaDataOnly() const { return metaDataOnly.load(); }
    // Claims the record for one run when both init calls came and no run is claimed
    // or finished.
    bool checkAndSetProcess();
    void process(const Handlers& handlers);

    // The user attributes announced to this client. An attribute the client
    // registered itself is never noted, and every note about it answers false.
    // True when the client should be told of the new attribute: its initialisation
    // has ended and it has not been told yet.
    bool noteUserAttributeAdded(const RawAttributeRecord& attribute);
    // Stores the description in any case; true once the initialisation has ended.
    bool noteUserAttributeChanged(const RawAttributeRecord& attribute);
    // True when a noted attribute was dropped; never before the initialisation ended.
    bool noteUserAttributeRemoved(const RawAttributeRecord& attribute);

    void setClientInfo(const ClientInfo& info);
    ClientInfo clientInfo() const;
    // Keeps a copy of the attributes.
    void setClientAttributes(QmMedia::IAttributes* attributes);
    IPtr<QmMedia::PAttributes> clientAttributes() const;

private:
    ~ClientContentSetup() override;

    bool readyToProcess() const;
    bool registeredItself(const Core::String& attributeId) const;

    mutable Base::Thread::FRwLock lock{"FRwLock"};
    bool contentInitStarted = false;
    bool contentInitEnded = false;
    bool processing = false;
    bool processed = false;
    std::atomic<bool> metaDataOnly{false};
    // A metadata import met a run that had claimed the record but not yet finished:
    // the end of that run re-arms the record instead of marking it processed.
    bool rearmPending = false;
    std::map<Core::String, RawAttributeRecord> userAttributes;
    std::vector<GroupDefine> groupDefines;
    std::vector<TagGrouping> tagGroupings;
    std::vector<AttributeRegistration> attributeRegistrations;
    std::vector<ArchiveFiles> archiveFiles;
    std::vector<ArchiveFiles> removedArchiveFiles;
    std::vector<ContentArchiveImp> contentArchives;
    std::vector<FactoryScan> factoryScans;
    ClientInfo info;
    QmMedia::PAttributes* attributes = nullptr;
};

} // namespace Quelmarsh::Zentrome
