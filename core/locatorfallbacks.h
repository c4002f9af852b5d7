#pragma once

#include "core/alertdialog.h"
#include "core/model/icommandline.h"
#include "core/model/ijobqueue.h"
#include "core/model/iqueueworker.h"
#include "core/model/iresourcemanager.h"

namespace Quelmarsh::Model
{

// Do-nothing services: every caller can use a service without testing whether a
// real one exists.

// Shows nothing: button -1, no attachment, suppress state false.
class NoAlertDialog : public Alert::IDialog
{
public:
    Alert::Result show(const Alert::Description& description) override;
};

// An empty command line.
class NoCommandLine : public ICommandLine
{
public:
    const Core::String* begin() const override { return nullptr; }
    const Core::String* end() const override { return nullptr; }
    const Core::String* find(const Core::String&) const override { return nullptr; }
    int32 count() const override { return 0; }
};

// Keeps no job: a posted job stays with the caller's holder, which destroys it unrun.
class NoEventQueue : public IEventQueue
{
public:
    void post(Job&&) override {}
    bool send(Job&&) override { return false; }
    bool isEventThread() override { return false; }
};

// Wakes nobody; every thread may run jobs at once.
class NoQueueWorker : public QueueWorkerAdapter
{
public:
    // The one shared instance, made on the first call.
    static NoQueueWorker& instance();
};

// Has no resources.
class NoResourceManager : public Resource::IManager
{
public:
    Resource::Found getResource(const Core::String& name, int32 flags) override;
};

} // namespace Quelmarsh::Model
