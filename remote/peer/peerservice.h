/*
 * Defines the object that stands for one client on the server and carries its remote calls to
 * whichever backend is published at that moment. The public methods mirror the remote interface,
 * and all of them run through the one private template forward. The object holds nothing but the
 * client id, so a backend can be published or withdrawn between two calls without touching the
 * services.
 */
#pragma once

#include "remote/itvarn.h"
#include "remote/peer/ivarnholdbackend.h"

#include <type_traits>
#include <utility>

namespace Quelmarsh::Zentrome::Peer
{

// The server's service object of one client: each method calls the published backend's
// operation of the same name with the client id first and answers its result. Without a
// published backend a method does nothing and answers the empty result.
class Service final : public ITVarn<Core::SameType>
{
public:
    // The id is kept signed, as given, and turned back to uint64 at each backend call; an id such
    // as 1001 comes through unchanged.
    explicit Service(int64 clientId) : id(clientId) {}

    int64 clientId() const { return id; }

    void defineGroup(const Core::String& groupId, const EncodedString& groupName) override;
    void groupTag(const Core::String& groupId, const Core::String& attrId) override;
    bool registerAttribute(const RawAttributeRecord& record) override;
    void onContentInitStart() override;
    void onContentInitEnd() override;
    void neverHide(const EncodedString& uri) override;
    void registerArchive(const EncodedString& uri) override;
    void performServiceTasks() override;
    void importMetaData(const ContentArchive& archive) override;
    void include(const EncodedString& uri, int64 flags) override;
    bool finishCommit(bool forceShutdown) override;
    // The backend's terminate answers nothing; the client is told true.
    bool terminate(bool startupInterrupted) override;
    ResultArgs triggerLookupAndScan(const ScanArgs& query) override;
    ResultArgs getResults(const ScanArgs& query) override;
    // The parameter is another client's id, not this service's; inside the method it hides the
    // member function clientId().
    void addClient(int64 clientId) override;
    void removeClient(int64 clientId) override;
    ResultArgs getMessage() override;
    ResultArgs getScanState(const EncodedString& path) override;
    ResultArgs getScanStateStat(const EncodedString& paths) override;
    ResultArgs getScanStateList(const EncodedString& paths) override;
    void remove(const EncodedString& uri, int64 flags) override;
    ResultArgs collectValues(const CollectArgs& request) override;
    void scheduleCommit(const EncodedString& paths) override;
    void updateMedium(int64 mediaId, const Structures::Int8List& data) override;
    RawAttributeRecord getRawAttributeRecord(const Core::String& attrId) override;
    void fsMonWatchPath(const EncodedString& uri, int64 flags) override;
    void fsMonUnWatchPath(const EncodedString& uri) override;
    ResultArgs externalDatabaseMounted(const EncodedString& path) override;
    ResultArgs externalDatabaseExist(const EncodedString& path) override;
    ResultArgs createDatabasePartition(const EncodedString& path, int64 value) override;
    ResultArgs removeDatabasePartition(const EncodedString& path, int64 value) override;
    RawAttributeRecord prepareNewUserAttribute(const RawAttributeRecord& record) override;
    ResultArgs addUserAttribute(const RawAttributeRecord& record) override;
    ResultArgs removeUserAttribute(const Core::String& attrId) override;
    RawAttributeRecord getUserAttribute(const Core::String& attrId) override;
    ResultArgs configure(const EncodedString& text) override;
    bool registerAttributeList(const RawAttributeRecordList& records) override;
    void neverHideList(const EncodedStringList& uris) override;
    void importMetaDataList(const ContentArchiveList& archives) override;
    void includeList(const IncludeArgsList& includes) override;
    ResultArgs lookupMedium(const EncodedString& uri) override;

private:
    // R and P are deduced from the operation, A from the arguments. For include, R is void and P
    // is the uri reference and an int64. Naming an operation whose first parameter is not the
    // uint64 id does not compile.
    template <class R, class... P, class... A>
    R forward(R (IVarnholdBackend::*operation)(uint64, P...), A&&... arguments) const
    {
        // Read once into a local, so the null test and the call use the same pointer even if
        // another backend is published in between.
        IVarnholdBackend* backend = publishedBackend();
        // The result type decides the branch at compile time, as a void operation has no value to
        // return.
        if constexpr (std::is_void_v<R>)
        {
            if (backend) (backend->*operation)(uint64(id), std::forward<A>(arguments)...);
        }
        else
        {
            // R{} is the empty result: false for bool, a default-made object for the record types.
            if (!backend) return R{};
            return (backend->*operation)(uint64(id), std::forward<A>(arguments)...);
        }
    }

    int64 id;
};

} // namespace Quelmarsh::Zentrome::Peer
