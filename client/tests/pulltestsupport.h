#pragma once

// What the results puller's tests and benchmark hand it and read back: binary media
// lists whose media are numbered, and a receiver that writes down every call.

#include "base/funknownimpl.h"
#include "base/iptr.h"
#include "core/structures/lists.h"
#include "media/model/imediareceiver.h"
#include "media/model/io/binarystoragestream.h"
#include "media/model/io/medialistserializer.h"
#include "media/model/medialist.h"
#include "media/model/pattributes.h"
#include "media/model/proxymedium.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <pthread.h>
#include <string>
#include <vector>

namespace Quelmarsh::Obrinet::Testing
{

// The binary form of a list of count media, each set filled by fill with its index.
inline Structures::Int8List mediaListBytes(int32 count,
                                           const std::function<void(QmMedia::PAttributes&, int32)>& fill)
{
    auto list = owned(new QmMedia::ListAdapter<QmMedia::IMedium>);
    for (int32 i = 0; i < count; ++i)
    {
        auto* set = new QmMedia::PAttributes;
        fill(*set, i);
        QmMedia::ProxyMedium* proxy = QmMedia::ProxyMedium::createFromAttributes(set);
        list->addItem(proxy);
        proxy->release();
    }
    Structures::Int8List bytes;
    owned(new MediaIO::MediaListSerializer)
        ->writeBinary(list.get(), owned(MediaIO::BinaryStorageStream::create(bytes)).get());
    return bytes;
}

// The binary form of a list of count media whose "Rating" runs from first on.
inline Structures::Int8List numberedMediaBytes(int64 first, int32 count)
{
    return mediaListBytes(count,
                          [first](QmMedia::PAttributes& set, int32 i)
                          {
                              set.set("Rating", FVariant(first + i), 0);
                              set.set("FileName", FVariant("Loop name 01.wav"), 0);
                          });
}

// The calls of every receiver that shares it, in the order they came: "name:result
// 1,2" (the media's numbers; "name:result null" for no list), "name:done", "name:end".
class ReceiverJournal
{
public:
    // Notifies under the lock: a waiter may destroy the journal once it sees the line.
    void add(std::string line)
    {
        std::lock_guard guard(mutex);
        lines.push_back(std::move(line));
        changed.notify_all();
    }
    std::vector<std::string> list()
    {
        std::lock_guard guard(mutex);
        return lines;
    }
    // Waits until the line was written (20 s at most); whether it was.
    bool waitFor(const std::string& line, std::chrono::seconds limit = std::chrono::seconds(20))
    {
        std::unique_lock guard(mutex);
        return changed.wait_for(guard, limit,
                                [&] { return std::find(lines.begin(), lines.end(), line) != lines.end(); });
    }

private:
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::string> lines;
};

inline std::string currentThreadName()
{
    char name[32] = {};
    pthread_getname_np(pthread_self(), name, sizeof name);
    return name;
}

class RecordingReceiver final
    : public FUnknownImpl::ImplementsImpl<QmMedia::IMediaReceiver, QmMedia::IMediaReceiverProblem>
{
public:
    RecordingReceiver(std::string name, ReceiverJournal& journal) : name(std::move(name)), journal(journal) {}

    void onResult(QmMedia::ITList<QmMedia::IMedium>* results) override
    {
        auto held = owned(results);
        resultThread = currentThreadName();
        if (whenResult) whenResult(results);
        if (countOnly)
        {
            if (held) mediaCount += held->size();
            return;
        }
        std::string numbers;
        if (!held) numbers = "null";
        for (int32 i = 0; held && i < held->size(); ++i)
        {
            FVariant value;
            held->at(i)->getAttributes()->get("Rating", value);
            numbers += (i ? "," : "") + std::to_string(value.getInt());
        }
        journal.add(name + ":result " + numbers);
    }
    void onLookupIncomplete(const char8* reason) override { journal.add(name + ":incomplete " + reason); }
    void cancel() override {}
    void resume() override {}
    void addPendingWork() override { ++pendingWork; }
    void removePendingWork() override
    {
        --pendingWork;
        journal.add(name + ":end");
    }
    bool isCanceled() override { return false; }
    bool isFull() override { return false; }
    bool hasPendingWork() override { return pendingWork > 0; }
    int32 getMaxBlockSize() override { return 1500; }
    int32 getCreationTime() override { return 0; }
    uint64 getOwnerId() override { return 0; }
    void setDone() override
    {
        doneThread = currentThreadName();
        journal.add(name + ":done");
    }

    // Runs at the start of each onResult with the list, on the delivery thread.
    std::function<void(QmMedia::ITList<QmMedia::IMedium>*)> whenResult;
    // Counts the media instead of writing each list down.
    bool countOnly = false;
    std::atomic<int64> mediaCount{0};
    std::string resultThread;
    std::string doneThread;
    std::atomic<int32> pendingWork{0};

private:
    ~RecordingReceiver() override = default;

    std::string name;
    ReceiverJournal& journal;
};

} // namespace Quelmarsh::Obrinet::Testing
