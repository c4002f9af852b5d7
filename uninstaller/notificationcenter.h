#pragma once

#include "core/model/ijobqueue.h"
#include "core/string.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace Quelmarsh::Wendrake
{

struct Notification
{
    Core::String name;
    Core::String sender;
    // Nothing when the poster sent no user information.
    std::optional<std::map<Core::String, double>> userInfo;
};

// Notifications inside this process: only its own threads can post, and observers
// always run on the main thread, from its job queue. Observers are added and removed
// on the main thread; a notification reaches the observers of its name that are still
// there when its job runs.
class NotificationCenter
{
public:
    using Handler = std::function<void(const Notification&)>;
    using Token = std::uint64_t;

    explicit NotificationCenter(Model::IJobQueue& mainQueue);
    NotificationCenter(const NotificationCenter&) = delete;
    NotificationCenter& operator=(const NotificationCenter&) = delete;

    Token addObserver(Core::String name, Handler handler);
    void removeObserver(Token token);

    // Any thread.
    void post(Notification notification);

private:
    struct Observer
    {
        Core::String name;
        Handler handler;
    };
    using Observers = std::map<Token, Observer>;

    Model::IJobQueue& queue;
    // Queued jobs hold it weakly, so that a job left behind by a destroyed center
    // does nothing.
    std::shared_ptr<Observers> observers = std::make_shared<Observers>();
    Token nextToken = 1;
};

} // namespace Quelmarsh::Wendrake
