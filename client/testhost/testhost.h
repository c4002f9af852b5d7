#pragma once

#include "base/funknown.h"
#include "base/timer.h"
#include "framework/services/ihostclasses.h"
#include "media/service/iidlehandler.h"

#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace Quelmarsh::TestHost
{

// A host application for the tests and the host program: the host context that a
// module is initialised with. Its object answers IHostClasses and IHostApplicationInfo
// and makes, by id:
//   IPlatform            idle handlers, called every 50 ms by a timer on the main run
//                        loop (the host must run RunLoop::main(), or nothing is idle);
//   IHostMessageDialog   prints each request to stderr, records it and answers the
//                        setting (by default 1, the first button);
//   IHostProgressDialog  records each request, and prints it when asked to; start
//                        answers 0; a cancel asked for is given at the dialog's next
//                        text;
//   IHostPoolAccess      grants a pool that holds no file (or every file, when set) and
//                        records edit flags;
//   IHostQueueWorker     jobs may run at once on the thread that made the host;
//   IHostSetup           an object with no operations.
// Everything it is asked is recorded, under a lock, for the tests to read.
struct Settings
{
    std::u16string name = u"obrinet-host";
    std::u16string version = u"1.0";
    std::u16string build = u"1";
    int32 dialogAnswer = 1;
    // Whether the progress dialog prints its requests on stderr: a user sees the
    // dialog's steps only when asking for them.
    bool printProgress = false;
};

struct DialogRequest
{
    std::string operation; // "alert" or "ask"
    std::u16string text;
    std::vector<std::u16string> buttons; // the captions given, a null one as "(none)"
    bool checkBoxAsked = false;
};

class Host
{
public:
    static constexpr uint32 kIdleIntervalMs = 50;

    explicit Host(Settings settings = {});
    ~Host();
    Host(const Host&) = delete;
    Host& operator=(const Host&) = delete;

    // The host context (IHostClasses); the host owns it, no reference for the caller.
    FUnknown* context() const;

    // Dialog requests so far, oldest first.
    std::vector<DialogRequest> dialogRequests() const;
    // Progress-dialog calls so far, each as "<operation> <argument>".
    std::vector<std::string> progressCalls() const;
    // The edit flags the pool was given.
    std::vector<bool> poolEditFlags() const;
    size_t idleHandlerCount() const;
    // Changes the message dialog's answer from now on.
    void setDialogAnswer(int32 answer);
    // The open progress dialog reports a cancel at its next setText, on the thread that
    // sets the text.
    void cancelProgressAtNextText();
    // Whether the media pool holds every file from now on.
    void setPoolHoldsFiles(bool holds);
    // Idle steps run so far.
    uint64 idleSteps() const;

    // What the objects the host makes call.
    struct State;

private:
    std::shared_ptr<State> state;
    IHostClasses* object = nullptr; // one reference
    Timer* idleTimer = nullptr;     // one reference
};

} // namespace Quelmarsh::TestHost
