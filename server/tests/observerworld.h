#pragma once

// A backend over the real media service whose observer hears only what the test tells
// it: detached from the service, so the service's own notices cannot race the test.

#include "base/tests/finisheswithin.h"
#include "base/timerclock.h"
#include "media/model/databasechangeitem.h"
#include "media/model/io/binarystoragestream.h"
#include "media/model/io/changeitemlistserializer.h"
#include "media/model/listadapter.h"
#include "media/service/ivarnhold.h"
#include "server/backendaccessors.h"
#include "server/messagequeue.h"
#include "server/tests/backendworld.h"
#include "server/varnholdobserver.h"

#include <atomic>
#include <chrono>
#include <string>
#include <vector>

namespace Quelmarsh::Zentrome::Testing
{

class ObserverWorld : public BackendWorld
{
protected:
    using ChangeList = QmMedia::ListAdapter<QmMedia::IDataBaseChangeItem>;

    void SetUp() override
    {
        context.changeListSerializer = changeSerializer.get();
        BackendWorld::SetUp();
        changeSerializer->setAttributeRecords(backend->attributeRecords());
        notices = backend->varnholdObserver();
        ASSERT_NE(backendVarnhold(), nullptr);
        backendVarnhold()->removeObserver(notices);
    }

    void TearDown() override
    {
        BackendWorld::TearDown();
        MessageQueue::instance().setClock(getSystemTimeMs);
    }

    // The message queue's time from now on is the test's.
    void takeClock()
    {
        MessageQueue::instance().setClock([this] { return now.load(); });
    }

    // The service's factory set-up done and the backend told so by a work-done notice.
    void reachFactorySetUp()
    {
        backend->initialize();
        ASSERT_TRUE(Quelmarsh::Testing::becomesTrueWithin(std::chrono::seconds(30),
                                                          [] { return backendVarnhold()->isFactorySetupDone(); }));
        notices->onWorkDone(nullptr);
        ASSERT_TRUE(backend->isFactorySetupDone());
    }

    // A record that the next check claims for a replay.
    void readyRecord(uint64 clientId)
    {
        backend->onContentInitStart(clientId);
        backend->onContentInitEnd(clientId);
    }

    // Every message the client is offered until none is left.
    std::vector<ResultArgs> fetchAll(uint64 clientId)
    {
        std::vector<ResultArgs> messages;
        for (ResultArgs message = backend->getMessage(clientId); message.flags != 0;
             message = backend->getMessage(clientId))
            messages.push_back(message);
        return messages;
    }

    static IPtr<QmMedia::DataBaseChangeItem> change(int32 type, IPath* path = nullptr,
                                                    QmMedia::IMedium* medium = nullptr)
    {
        auto item = owned(new QmMedia::DataBaseChangeItem);
        item->setType(type);
        item->setPath(path);
        item->setMedium(medium);
        item->setCreationTime(1234);
        return item;
    }

    static IPtr<ChangeList> changeList(std::initializer_list<QmMedia::IDataBaseChangeItem*> items)
    {
        auto list = owned(new ChangeList);
        for (QmMedia::IDataBaseChangeItem* item : items)
            list->addItem(item);
        return list;
    }

    // A work-done message as "flags: type/id/medium …", read back with the serializer.
    std::string workDoneText(ResultArgs message)
    {
        std::string text = std::to_string(message.flags) + ":";
        const auto stream = owned(MediaIO::BinaryStorageStream::create(message.data));
        const auto items = owned(changeSerializer->readBinary(stream.get()));
        for (int32 index = 0; items && index < items->size(); ++index)
        {
            QmMedia::IDataBaseChangeItem* item = items->at(index);
            const auto second = owned(queryInterfaceOf<QmMedia::IDataBaseChangeItem2>(item));
            text += " " + std::to_string(item->getType()) + "/" + std::to_string(second ? second->getId() : -1) +
                    (item->getMedium() ? "/medium" : "/-");
        }
        return text;
    }

    std::vector<std::string> workDoneTexts(uint64 clientId)
    {
        std::vector<std::string> texts;
        for (const ResultArgs& message : fetchAll(clientId))
            texts.push_back(workDoneText(message));
        return texts;
    }

    IPtr<MediaIO::IChangeItemListSerializer> changeSerializer =
        owned<MediaIO::IChangeItemListSerializer>(new MediaIO::ChangeItemListSerializer);
    VarnholdObserver* notices = nullptr;
    std::atomic<uint64> now{1000000};
};

} // namespace Quelmarsh::Zentrome::Testing
