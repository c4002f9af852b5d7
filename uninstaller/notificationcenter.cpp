/*
 * Delivers notifications by name through the main thread's job queue. Posting only queues a job;
 * the receivers are looked up when that job runs. The observer map has no lock and relies on being
 * used from the main thread alone.
 */
#include "uninstaller/notificationcenter.h"

#include <vector>

namespace Quelmarsh::Wendrake
{

NotificationCenter::NotificationCenter(Model::IJobQueue& mainQueue) : queue(mainQueue) {}

NotificationCenter::Token NotificationCenter::addObserver(Core::String name, Handler handler)
{
    // Tokens rise from 1 and order the map, so observers of one name are called in the order they
    // were added.
    const Token token = nextToken++;
    observers->emplace(token, Observer{std::move(name), std::move(handler)});
    return token;
}

void NotificationCenter::removeObserver(Token token)
{
    observers->erase(token);
}

void NotificationCenter::post(Notification notification)
{
    queue.post(
        [weak = std::weak_ptr<Observers>(observers), notification = std::move(notification)]
        {
            const std::shared_ptr<Observers> current = weak.lock();
            if (!current) return;
            // A handler may add or remove observers: pick the receivers first.
            std::vector<Token> receivers;
            for (const auto& [token, observer] : *current)
                if (observer.name == notification.name) receivers.push_back(token);
            // Each token is looked up again: an observer removed by an earlier handler is skipped,
            // and one added meanwhile misses this notification.
            for (Token token : receivers)
                if (const auto found = current->find(token); found != current->end())
                {
                    // The handler may remove its own observer while it runs.
                    const Handler handler = found->second.handler;
                    handler(notification);
                }
        });
}

} // namespace Quelmarsh::Wendrake
