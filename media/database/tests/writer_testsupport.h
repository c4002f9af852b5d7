#pragma once

#include "base/funknownimpl.h"
#include "base/istring.h"
#include "media/database/tests/mediatable_testsupport.h"
#include "media/model/iattributes.h"
#include "media/model/iattributevalueconverter.h"

#include <map>
#include <optional>
#include <string>
#include <utility>

namespace Quelmarsh::QmMedia::MediaService::Testing
{

// An attribute set that can hold a value without flags, which the model's own set
// never does: getFlags fails for such an entry.
class TestAttributes : public FUnknownImpl::ImplementsImpl<IAttributes>
{
public:
    // Replaces value and flags together. Passing std::nullopt stores the value without flags,
    // whereas leaving the argument out stores flags of 0.
    void put(const std::string& id, FVariant value, std::optional<uint32> flags = 0)
    {
        entries[id] = {std::move(value), flags};
    }

    bool contains(const char8* id) override { return entries.count(id) != 0; }
    // On an unknown id the value is left as the caller passed it.
    tresult get(const char8* id, FVariant& value) override
    {
        auto found = entries.find(id);
        if (found == entries.end()) return kResultFalse;
        value = found->second.first;
        return kResultOk;
    }
    tresult set(const char8* id, const FVariant& value, uint32 flags) override
    {
        put(id, value, flags);
        return kResultOk;
    }
    tresult remove(const char8* id) override { return entries.erase(id) ? kResultOk : kResultFalse; }
    int32 count() override { return static_cast<int32>(entries.size()); }
    // The name points into the map's own key, so it stays valid only until that entry is removed.
    const char8* nameAt(int32 index) override
    {
        return entryAt(index) ? entryAt(index)->first.c_str() : nullptr;
    }
    // Missing flags are reported as 0 here, so a caller can't tell them from real zero flags; only
    // getFlags shows the difference. The value pointer may be null when just the name and flags
    // are wanted.
    const char8* getAt(int32 index, uint32& flags, FVariant* value) override
    {
        auto* entry = entryAt(index);
        if (!entry) return nullptr;
        flags = entry->second.second.value_or(0);
        if (value) *value = entry->second.first;
        return entry->first.c_str();
    }
    tresult getFlags(const char8* id, uint32& flags) override
    {
        auto found = entries.find(id);
        if (found == entries.end() || !found->second.second) return kResultFalse;
        flags = *found->second.second;
        return kResultOk;
    }
    // Also gives flags to an entry that had none, after which getFlags succeeds for it.
    tresult setFlags(const char8* id, uint32 flags) override
    {
        auto found = entries.find(id);
        if (found == entries.end()) return kResultFalse;
        found->second.second = flags;
        return kResultOk;
    }

private:
    using Entry = std::pair<const std::string, std::pair<FVariant, std::optional<uint32>>>;
    // Indexes follow the key order of the map, not the order of insertion, and shift as entries
    // come and go: with "a" and "c" stored, index 1 is "c", but after "b" is put it is "b". Each
    // call walks from the start of the map.
    Entry* entryAt(int32 index)
    {
        if (index < 0 || index >= count()) return nullptr;
        return &*std::next(entries.begin(), index);
    }

    std::map<std::string, std::pair<FVariant, std::optional<uint32>>> entries;
};

// Turns any object value into the text "object" and refuses everything else.
class ObjectTextConverter : public FUnknownImpl::ImplementsImpl<IAttributeValueConverter>
{
public:
    bool fromString(const char16*, FVariant&) override { return false; }
    // A refused value leaves the result text untouched.
    bool toString(const FVariant& value, IString* result) override
    {
        if (!value.getObject()) return false;
        result->setText8("object");
        return true;
    }
};

// An object-typed record with the converter above, or with none.
class ObjectRecord : public FUnknownImpl::ImplementsImpl<IAttributeRecord>
{
public:
    ObjectRecord(std::string id, bool withConverter) : id(std::move(id)), withConverter(withConverter) {}

    const char8* getName() override { return id.c_str(); }
    int32 getType() override { return kAttributeObject; }
    bool hasFlags(uint32) override { return false; }
    const char16* getDisplayName() override { return u"Object"; }
    int32 getPrecision() override { return 0; }
    // The pointer is borrowed: the record holds the converter's reference, so the record must
    // outlive its use. The null answer lets a test try an object value that has no text form.
    IAttributeValueConverter* getValueConverter() override
    {
        return withConverter ? converter.get() : nullptr;
    }

private:
    std::string id;
    bool withConverter;
    IPtr<IAttributeValueConverter> converter = owned<IAttributeValueConverter>(new ObjectTextConverter);
};

} // namespace Quelmarsh::QmMedia::MediaService::Testing

#include "media/database/databasework.h"
#include "media/database/mediabasewriter.h"
#include "media/database/mediabasewriterowner.h"
#include "media/service/servicecomponentobservers.h"

#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace Quelmarsh::QmMedia::MediaService::Testing
{

// Records what a database tells its observers: the thread of every queue notice and,
// per committed list, the items in it, held.
class RecordingObserver : public FUnknownImpl::ImplementsImpl<IDataBaseObserver>
{
public:
    void onWorkDone(ITConstList<IDataBaseChangeItem>* changes) override
    {
        // Holding references keeps the items alive after the notifying call has returned. The list
        // is gathered before the lock is taken, so the lock covers only the hand-over.
        std::vector<IPtr<IDataBaseChangeItem>> items;
        for (int32 i = 0; i < changes->size(); ++i)
            items.push_back(changes->at(i));
        std::lock_guard lock(mutex);
        lists.push_back(std::move(items));
    }
    void onWriterQueueChanged() override
    {
        // Called before the lock is taken, so the hook may itself call workDone or queueNotices
        // without blocking on the mutex. The function object is read without the lock, so set it
        // before notices can arrive.
        if (beforeQueueNotice) beforeQueueNotice();
        std::lock_guard lock(mutex);
        queueNoticeThreads.push_back(std::this_thread::get_id());
    }

    // Answers a copy made under the lock, so the caller can go through it while further lists are
    // being recorded.
    std::vector<std::vector<IPtr<IDataBaseChangeItem>>> workDone()
    {
        std::lock_guard lock(mutex);
        return lists;
    }
    std::vector<std::thread::id> queueNotices()
    {
        std::lock_guard lock(mutex);
        return queueNoticeThreads;
    }

    // Runs on the notifying thread before a queue notice is recorded.
    std::function<void()> beforeQueueNotice;

private:
    std::mutex mutex;
    std::vector<std::vector<IPtr<IDataBaseChangeItem>>> lists;
    std::vector<std::thread::id> queueNoticeThreads;
};

// The database side of a writer: stand-in volumes and one observer, told as a media
// database tells its observers.
class TestOwner : public MediaBaseWriterOwner
{
public:
    Volume* getVolumeForRoot(FPath* root, bool create) override
    {
        return volumes.getVolumeForRoot(root, create);
    }
    Volume* getVolume(const char8* key, bool create) override { return volumes.getVolume(key, create); }
    Volume* getVolumeById(int32 id) override { return volumes.getVolumeById(id); }

    // Each call gives a queue notice first, and a list only when there are changes. An empty list
    // therefore adds to queueNotices but not to workDone.
    void notifyDatabaseObservers(ITConstList<IDataBaseChangeItem>* changes) override
    {
        observer->onWriterQueueChanged();
        if (changes->size() > 0) observer->onWorkDone(changes);
    }
    // The stand-in database covers every path.
    bool coversPath(FPath*) override { return true; }

    StandInVolumes volumes;
    IPtr<RecordingObserver> observer = owned(new RecordingObserver);
};

} // namespace Quelmarsh::QmMedia::MediaService::Testing
