/*
 * Takes the place of the global FObject update handler while it lives, so that a test can read
 * which change messages were sent and in what order. The constructor remembers the handler it
 * displaces and the destructor puts it back, so nested instances must end in reverse order. The
 * log is only referenced and has to outlive the recorder.
 */
#pragma once

#include "base/fobject.h"
#include "base/iupdatehandler.h"

#include <string>
#include <vector>

namespace Quelmarsh::QmMedia::Testing
{

// Writes the change messages, immediate and deferred, into a log.
class RecordingUpdates : public IUpdateHandler
{
public:
    explicit RecordingUpdates(std::vector<std::string>& log) : log(log)
    {
        previous = FObject::getUpdateHandler();
        FObject::setUpdateHandler(this);
    }
    ~RecordingUpdates() { FObject::setUpdateHandler(previous); }

    tresult queryInterface(const FUID&, void**) override { return kNoInterface; }
    // The count is fixed because the scope owns the object; a release never deletes it.
    uint32 addRef() override { return 1; }
    uint32 release() override { return 1; }
    tresult addDependent(FUnknown*, IDependent*) override { return kResultOk; }
    tresult removeDependent(FUnknown*, IDependent*) override { return kResultOk; }
    tresult triggerUpdates(FUnknown*, int32 message) override
    {
        log.push_back("changed " + std::to_string(message));
        return kResultOk;
    }
    // A deferred message is noted at once and not delivered later.
    tresult deferUpdates(FUnknown*, int32 message) override
    {
        log.push_back("deferred " + std::to_string(message));
        return kResultOk;
    }

private:
    std::vector<std::string>& log;
    IUpdateHandler* previous = nullptr;
};

} // namespace Quelmarsh::QmMedia::Testing
