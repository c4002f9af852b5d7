/*
 * Gives tests both ends of a server to look into. RecordingBackend stands in for the real backend:
 * an operation is written to the log, large arguments are kept aside where the log can't show
 * them, and an answer is picked from a script or a default. PublishedBackend puts it in the place
 * where the peer's services look. RawPeer replaces the server altogether when a test needs control
 * over the reply bytes. The operations run on a receive-loop thread while the test reads from its
 * own, so the kept data is locked.
 */
#pragma once

// A backend that logs every operation as "name(clientId,arguments)" and answers true, the
// record `answer` or the attribute record `record`; and a peer that answers with exact bytes.

#include "ipc/dataobjects/tests/remoteobject_testsupport.h"
#include "ipc/transport/messageendpointgroup.h"
#include "ipc/transport/nanomsgsystem.h"
#include "ipc/transport/tests/transport_testsupport.h"
#include "remote/peer/ivarnholdbackend.h"

#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace Quelmarsh::Zentrome::Testing
{

using DTOIPC::Testing::Bytes;
using DTOIPC::Testing::Log;

// How long a test waits for an answer that must come.
inline constexpr Threading::Milliseconds kWait = 20000;
// How long a call that must stay unsent is watched; a slow machine can only hide a fault.
inline constexpr Threading::Milliseconds kUnsentWait = 300;

// The shown overloads turn an argument into its text in the log. Which one is taken depends on the
// exact type of the argument.
inline std::string shown(const Core::String& value)
{
    return value;
}
inline std::string shown(const EncodedString& value)
{
    return value.raw;
}
inline std::string shown(int64 value)
{
    return std::to_string(value);
}
// A separate overload, so that flags appear as words and not as 1 or 0.
inline std::string shown(bool value)
{
    return value ? "true" : "false";
}
// Takes the types without an overload of their own, such as ScanArgs, CollectArgs or a single
// attribute record. It also wins for integers other than int64, since an exact template match
// beats a conversion: shown(5) with a plain int gives "*".
template <class T>
std::string shown(const T&)
{
    return "*";
}
// Lists show their elements' keys in order: "[a;b]".
template <class Element, class Key>
std::string shownList(const std::vector<Element>& list, Key key)
{
    // The opening bracket is the first character, so a size above 1 means an element is already
    // there and a separator is due. An empty list gives "[]".
    std::string text = "[";
    for (const Element& element : list)
        text += (text.size() > 1 ? ";" : "") + key(element);
    return text + "]";
}
// A list names its records by id, while a single record is logged as "*".
inline std::string shown(const RawAttributeRecordList& records)
{
    return shownList(records, [](const RawAttributeRecord& record) { return record.id.raw; });
}
inline std::string shown(const ContentArchiveList& archives)
{
    return shownList(archives, [](const ContentArchive& archive) { return archive.guid.raw; });
}
// Each element shows its uri and flags: a uri "a" with flags 2 becomes "a:2".
inline std::string shown(const IncludeArgsList& includes)
{
    return shownList(includes, [](const IncludeArgs& include)
                     { return include.uri.raw + ":" + std::to_string(include.flags); });
}

// The operations share one pattern: log first, then keep what the log can't show, then answer.
// Because the log entry comes first, a test can see that a call has arrived while its answer is
// still held back by a hook.
class RecordingBackend final : public IVarnholdBackend
{
public:
    void connectClient(uint64 clientId) override
    {
        // The client id goes through std::to_string and not through shown, where a uint64 would
        // match the template and come out as "*".
        calls.add("connectClient(" + std::to_string(clientId) + ")");
    }
    void defineGroup(uint64 clientId, const Core::String& groupId, const Core::String& groupName) override
    {
        calls.add("defineGroup(" + std::to_string(clientId) + "," + shown(groupId) + "," + shown(groupName) +
                  ")");
    }
    void groupTag(uint64 clientId, const Core::String& groupId, const Core::String& attrId) override
    {
        calls.add("groupTag(" + std::to_string(clientId) + "," + shown(groupId) + "," + shown(attrId) + ")");
    }
    bool registerAttribute(uint64 clientId, const RawAttributeRecord& record) override
    {
        // The record is logged as "*" and not kept, so recordsSent does not list it.
        calls.add("registerAttribute(" + std::to_string(clientId) + "," + shown(record) + ")");
        return true;
    }
    void onContentInitStart(uint64 clientId) override
    {
        calls.add("onContentInitStart(" + std::to_string(clientId) + ")");
    }
    void onContentInitEnd(uint64 clientId) override
    {
        calls.add("onContentInitEnd(" + std::to_string(clientId) + ")");
        // The one operation without a result that runs this hook; it lets a test hold the server's
        // loop at the end of the content start-up calls.
        if (beforeAnswer) beforeAnswer("onContentInitEnd");
    }
    void neverHide(uint64 clientId, const EncodedString& uri) override
    {
        calls.add("neverHide(" + std::to_string(clientId) + "," + shown(uri) + ")");
    }
    void registerArchive(uint64 clientId, const EncodedString& uri) override
    {
        calls.add("registerArchive(" + std::to_string(clientId) + "," + shown(uri) + ")");
    }
    void performServiceTasks(uint64 clientId) override
    {
        calls.add("performServiceTasks(" + std::to_string(clientId) + ")");
        // Runs after the call is logged and on the same thread, so the operation does not return
        // before the function does.
        if (whilePerformingServiceTasks) whilePerformingServiceTasks();
    }
    void importMetaData(uint64 clientId, const ContentArchive& archive) override
    {
        calls.add("importMetaData(" + std::to_string(clientId) + "," + shown(archive) + ")");
    }
    void include(uint64 clientId, const EncodedString& uri, int64 flags) override
    {
        calls.add("include(" + std::to_string(clientId) + "," + shown(uri) + "," + shown(flags) + ")");
    }
    bool finishCommit(uint64 clientId, bool forceShutdown) override
    {
        calls.add("finishCommit(" + std::to_string(clientId) + "," + shown(forceShutdown) + ")");
        return true;
    }
    void terminate(uint64 clientId, bool startupInterrupted) override
    {
        // Has nothing to answer here; the true that the client receives is made by
        // Service::terminate.
        calls.add("terminate(" + std::to_string(clientId) + "," + shown(startupInterrupted) + ")");
    }
    ResultArgs triggerLookupAndScan(uint64 clientId, const ScanArgs& query) override
    {
        calls.add("triggerLookupAndScan(" + std::to_string(clientId) + "," + shown(query) + ")");
        return answerFor("triggerLookupAndScan");
    }
    ResultArgs getResults(uint64 clientId, const ScanArgs& query) override
    {
        calls.add("getResults(" + std::to_string(clientId) + "," + shown(query) + ")");
        {
            // The inner block releases the mutex before answerFor, which locks it again;
            // std::mutex can't be locked twice by one thread.
            std::lock_guard lock(scriptMutex);
            // The log shows the query as "*", so the whole of it is kept for resultQueriesSoFar.
            resultQueries.push_back(query);
        }
        return answerFor("getResults");
    }
    void addClient(uint64 clientId, int64 mediaClientId) override
    {
        calls.add("addClient(" + std::to_string(clientId) + "," + shown(mediaClientId) + ")");
    }
    void removeClient(uint64 clientId, int64 mediaClientId) override
    {
        calls.add("removeClient(" + std::to_string(clientId) + "," + shown(mediaClientId) + ")");
    }
    ResultArgs getMessage(uint64 clientId) override
    {
        calls.add("getMessage(" + std::to_string(clientId) + ")");
        return answerFor("getMessage");
    }
    ResultArgs getScanState(uint64 clientId, const EncodedString& path) override
    {
        calls.add("getScanState(" + std::to_string(clientId) + "," + shown(path) + ")");
        return answerFor("getScanState");
    }
    ResultArgs getScanStateStat(uint64 clientId, const EncodedString& paths) override
    {
        calls.add("getScanStateStat(" + std::to_string(clientId) + "," + shown(paths) + ")");
        return answerFor("getScanStateStat");
    }
    ResultArgs getScanStateList(uint64 clientId, const EncodedString& paths) override
    {
        calls.add("getScanStateList(" + std::to_string(clientId) + "," + shown(paths) + ")");
        return answerFor("getScanStateList");
    }
    void remove(uint64 clientId, const EncodedString& uri, int64 flags) override
    {
        calls.add("remove(" + std::to_string(clientId) + "," + shown(uri) + "," + shown(flags) + ")");
    }
    ResultArgs collectValues(uint64 clientId, const CollectArgs& request) override
    {
        calls.add("collectValues(" + std::to_string(clientId) + "," + shown(request) + ")");
        return answerFor("collectValues");
    }
    void scheduleCommit(uint64 clientId, const EncodedString& paths) override
    {
        calls.add("scheduleCommit(" + std::to_string(clientId) + "," + shown(paths) + ")");
    }
    void updateMedium(uint64 clientId, int64 mediaId, const Structures::Int8List& data) override
    {
        calls.add("updateMedium(" + std::to_string(clientId) + "," + shown(mediaId) + "," + shown(data) +
                  ")");
        // Locked after the log entry is written, so a test that has just seen the entry may still
        // be ahead of the stored bytes.
        std::lock_guard lock(scriptMutex);
        updates.push_back(data);
    }
    RawAttributeRecord getRawAttributeRecord(uint64 clientId, const Core::String& attrId) override
    {
        calls.add("getRawAttributeRecord(" + std::to_string(clientId) + "," + shown(attrId) + ")");
        // Here record is the member that the test has set, as the method has no parameter of that
        // name.
        return recordFor("getRawAttributeRecord", record);
    }
    void fsMonWatchPath(uint64 clientId, const EncodedString& uri, int64 flags) override
    {
        calls.add("fsMonWatchPath(" + std::to_string(clientId) + "," + shown(uri) + "," + shown(flags) + ")");
    }
    void fsMonUnWatchPath(uint64 clientId, const EncodedString& uri) override
    {
        calls.add("fsMonUnWatchPath(" + std::to_string(clientId) + "," + shown(uri) + ")");
    }
    ResultArgs externalDatabaseMounted(uint64 clientId, const EncodedString& path) override
    {
        calls.add("externalDatabaseMounted(" + std::to_string(clientId) + "," + shown(path) + ")");
        return answerFor("externalDatabaseMounted");
    }
    ResultArgs externalDatabaseExist(uint64 clientId, const EncodedString& path) override
    {
        calls.add("externalDatabaseExist(" + std::to_string(clientId) + "," + shown(path) + ")");
        return answerFor("externalDatabaseExist");
    }
    ResultArgs createDatabasePartition(uint64 clientId, const EncodedString& path, int64 value) override
    {
        calls.add("createDatabasePartition(" + std::to_string(clientId) + "," + shown(path) + "," +
                  shown(value) + ")");
        return answerFor("createDatabasePartition");
    }
    ResultArgs removeDatabasePartition(uint64 clientId, const EncodedString& path, int64 value) override
    {
        calls.add("removeDatabasePartition(" + std::to_string(clientId) + "," + shown(path) + "," +
                  shown(value) + ")");
        return answerFor("removeDatabasePartition");
    }
    // The parameter record hides the member of the same name: what is kept and answered here is
    // the request.
    RawAttributeRecord prepareNewUserAttribute(uint64 clientId, const RawAttributeRecord& record) override
    {
        calls.add("prepareNewUserAttribute(" + std::to_string(clientId) + "," + shown(record) + ")");
        // The braces make a list of one, as keepSent takes a list.
        keepSent(clientId, {record});
        // The scripted record is taken from its queue before recordFor runs the hook. One that is
        // queued while the hook blocks serves the next call, unlike in answerFor.
        return recordFor("prepareNewUserAttribute", preparedAnswer(record));
    }
    ResultArgs addUserAttribute(uint64 clientId, const RawAttributeRecord& record) override
    {
        calls.add("addUserAttribute(" + std::to_string(clientId) + "," + shown(record) + ")");
        // Kept before the answer, so a test that holds the answer back can already read the
        // record.
        keepSent(clientId, {record});
        return answerFor("addUserAttribute");
    }
    ResultArgs removeUserAttribute(uint64 clientId, const Core::String& attrId) override
    {
        calls.add("removeUserAttribute(" + std::to_string(clientId) + "," + shown(attrId) + ")");
        return answerFor("removeUserAttribute");
    }
    RawAttributeRecord getUserAttribute(uint64 clientId, const Core::String& attrId) override
    {
        calls.add("getUserAttribute(" + std::to_string(clientId) + "," + shown(attrId) + ")");
        return recordFor("getUserAttribute", record);
    }
    ResultArgs configure(uint64 clientId, const EncodedString& text) override
    {
        calls.add("configure(" + std::to_string(clientId) + "," + shown(text) + ")");
        return answerFor("configure");
    }
    bool registerAttributeList(uint64 clientId, const RawAttributeRecordList& records) override
    {
        calls.add("registerAttributeList(" + std::to_string(clientId) + "," + shown(records) + ")");
        // The elements are appended in list order, behind the records this client sent earlier.
        keepSent(clientId, records);
        return true;
    }
    void neverHideList(uint64 clientId, const EncodedStringList& uris) override
    {
        // The uris have no list overload and are logged as "*"; a test sees that the call came,
        // not what it held.
        calls.add("neverHideList(" + std::to_string(clientId) + "," + shown(uris) + ")");
    }
    void importMetaDataList(uint64 clientId, const ContentArchiveList& archives) override
    {
        calls.add("importMetaDataList(" + std::to_string(clientId) + "," + shown(archives) + ")");
    }
    void includeList(uint64 clientId, const IncludeArgsList& includes) override
    {
        calls.add("includeList(" + std::to_string(clientId) + "," + shown(includes) + ")");
    }
    ResultArgs lookupMedium(uint64 clientId, const EncodedString& uri) override
    {
        calls.add("lookupMedium(" + std::to_string(clientId) + "," + shown(uri) + ")");
        return answerFor("lookupMedium");
    }

    // Queues answers for one method; each call takes the oldest, then `answer` once they ran out.
    void script(const std::string& method, std::vector<ResultArgs> answers)
    {
        std::lock_guard lock(scriptMutex);
        // Makes an empty queue for a method not scripted before. A second script for the same
        // method adds behind the answers still waiting.
        auto& queue = scripts[method];
        for (auto& next : answers)
            queue.push_back(std::move(next));
    }
    // Queues answers for prepareNewUserAttribute, oldest first; once they ran out it
    // answers with the request.
    void scriptPrepared(std::vector<RawAttributeRecord> answers)
    {
        std::lock_guard lock(scriptMutex);
        for (auto& next : answers)
            prepared.push_back(std::move(next));
    }
    // Every attribute record the client sent, oldest first: the elements of each
    // registerAttributeList, and the records of prepareNewUserAttribute and addUserAttribute.
    std::vector<RawAttributeRecord> recordsSent(uint64 clientId)
    {
        std::lock_guard lock(scriptMutex);
        // Returns a copy, which stays valid while the server goes on adding. A client that sent
        // nothing gets an empty list.
        return sentRecords[clientId];
    }
    // The bytes of every updateMedium so far, oldest first.
    std::vector<Structures::Int8List> updateData()
    {
        std::lock_guard lock(scriptMutex);
        return updates;
    }
    // Tells how many scripted answers a method has not used yet; 0 for a method that was never
    // scripted. With three queued and one call answered it gives 2.
    size_t scriptedLeft(const std::string& method)
    {
        std::lock_guard lock(scriptMutex);
        const auto found = scripts.find(method);
        return found == scripts.end() ? 0 : found->second.size();
    }
    // The arguments of every getResults so far, oldest first.
    std::vector<ScanArgs> resultQueriesSoFar()
    {
        std::lock_guard lock(scriptMutex);
        return resultQueries;
    }

    Log calls;
    // Runs inside performServiceTasks, on the server's thread; set before the call is made.
    std::function<void()> whilePerformingServiceTasks;
    // Runs on the server's thread before a method with a result (or onContentInitEnd)
    // answers, with the method's name; a test holds an answer back by blocking in it. Set
    // before the calls are made.
    std::function<void(const std::string& method)> beforeAnswer;
    // The answer of methods whose script is empty. It is set without the lock, so set it before
    // the calls are made.
    ResultArgs answer;
    // Answered by getRawAttributeRecord and getUserAttribute; to be set before the calls as well.
    RawAttributeRecord record;

private:
    RawAttributeRecord recordFor(const std::string& method, const RawAttributeRecord& answered)
    {
        // The mutex is not held here, so a test can go on using the locked methods while the hook
        // blocks the server's thread.
        if (beforeAnswer) beforeAnswer(method);
        return answered;
    }
    ResultArgs answerFor(const std::string& method)
    {
        // The hook runs before the queue is looked at and before the lock is taken. A test can
        // therefore hold a call back, script its answer meanwhile and then let it go.
        if (beforeAnswer) beforeAnswer(method);
        std::lock_guard lock(scriptMutex);
        auto& queue = scripts[method];
        // Answers a copy of the default, which stays in place for later calls.
        if (queue.empty()) return answer;
        // Moved out before pop_front, which destroys the element.
        ResultArgs next = std::move(queue.front());
        queue.pop_front();
        return next;
    }

    void keepSent(uint64 clientId, const RawAttributeRecordList& records)
    {
        std::lock_guard lock(scriptMutex);
        auto& kept = sentRecords[clientId];
        // Records are kept per client id, so the calls of two clients don't mix.
        kept.insert(kept.end(), records.begin(), records.end());
    }
    RawAttributeRecord preparedAnswer(const RawAttributeRecord& request)
    {
        std::lock_guard lock(scriptMutex);
        // Without a script the request comes back unchanged, as if there were nothing to prepare.
        if (prepared.empty()) return request;
        RawAttributeRecord next = std::move(prepared.front());
        prepared.pop_front();
        return next;
    }

    std::vector<ScanArgs> resultQueries; // guarded by scriptMutex
    // Guards the containers around it: resultQueries, scripts, prepared, sentRecords and updates.
    // The hooks, answer, record and calls are outside it.
    std::mutex scriptMutex;
    std::map<std::string, std::deque<ResultArgs>> scripts;
    std::deque<RawAttributeRecord> prepared;
    std::map<uint64, std::vector<RawAttributeRecord>> sentRecords;
    std::vector<Structures::Int8List> updates;
};

// Publishes the backend for the scope of a test.
class PublishedBackend
{
public:
    PublishedBackend() { publishBackend(&backend); }
    // Withdraws the backend before the member is destroyed. It publishes null and not the backend
    // that was there before, so the scopes of two such objects should not overlap.
    ~PublishedBackend() { publishBackend(nullptr); }
    // Not copyable, since the published pointer is the address of the member inside this very
    // object.
    PublishedBackend(const PublishedBackend&) = delete;
    PublishedBackend& operator=(const PublishedBackend&) = delete;

    RecordingBackend backend;
};

// A reply endpoint bound at the address in a group of its own, served by the group's
// receive loop: it keeps every request it gets, as raw bytes, and then answers it with
// the bytes the function makes of it.
class RawPeer final : public IPC::IMessageReceiver
{
public:
    using Answer = std::function<Bytes(const std::string& request)>;

    RawPeer(const std::string& address, Answer answer)
        : group(NanoMsg::messageSystem()), answerWith(std::move(answer))
    {
        endpoint = group.addEndpoint(IPC::Testing::endpointConfig(IPC::kReply, 1, address));
        // Set before the loop starts, so that the first request already finds its receiver.
        endpoint->setReceiver(this);
        group.setReceiveTimeout(50);
        group.startLoop(IPC::MessageEndpointGroup::kReceiveLoop, {});
    }
    // Stops the loop before the members go. They are destroyed in reverse order, so the requests,
    // the mutex and the answer function would otherwise vanish while the group could still deliver
    // a message.
    ~RawPeer() override { group.stop(); }

    void onMessage(IBStream* message) override
    {
        const std::string request = IPC::Testing::readAll(message);
        {
            // Locked just for the store: the answer function runs without the mutex and may block
            // or call received().
            std::lock_guard lock(mutex);
            requests.push_back(request);
        }
        const Bytes answer = answerWith(request);
        IBStream* stream = endpoint->beginMessage(0);
        // An empty answer writes nothing, but the message is still sent, so the requester gets an
        // empty reply and not silence.
        if (!answer.empty()) stream->write(answer.data(), int32(answer.size()));
        endpoint->send(stream);
    }
    bool flush() override { return false; }

    // Returns a copy in order of arrival. A request is listed before its answer is made, so a test
    // that got a reply finds its request here.
    std::vector<std::string> received()
    {
        std::lock_guard lock(mutex);
        return requests;
    }

private:
    IPC::MessageEndpointGroup group;
    IPC::IMessageEndpoint* endpoint = nullptr;
    Answer answerWith;
    std::mutex mutex;
    std::vector<std::string> requests;
};

// Takes one character per byte by range, so zero bytes are kept and do not end the text.
inline std::string asText(const Bytes& bytes)
{
    return std::string(bytes.begin(), bytes.end());
}

} // namespace Quelmarsh::Zentrome::Testing
