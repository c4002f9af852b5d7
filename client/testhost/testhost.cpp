/*
 * Plays the host for a module: the context object makes services by interface id, and those that
 * record calls or give scripted answers share one State. The services hold it by shared pointer,
 * so it stays valid for a service the module keeps after the Host is gone. Calls are recorded
 * under the State's mutex and the Host's getters return copies. Idle handlers registered through
 * Platform are called from a timer that the Host owns. Build the Host on the main thread, since
 * the State takes the constructing thread for it.
 */
#include "client/testhost/testhost.h"

#include "base/funknownimpl.h"
#include "base/iptr.h"
#include "client/testhost/hostpath.h"
#include "client/testhost/hostrational.h"
#include "framework/services/hostcontract.h"
#include "framework/services/hostservices.h"
#include "framework/services/ihostclasses.h"
#include "media/service/iplatform.h"
#include "system/info/utf8text.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>

namespace Quelmarsh::TestHost
{

// Serves as the timer's callback too. The timer gets a plain pointer to it, so the timer has to
// stop before the Host lets go of its share.
struct Host::State final : ITimerCallback
{
    // dialogAnswer reads the settings member, not the parameter, which has been moved from by
    // then. This relies on settings being declared first.
    explicit State(Settings given) : settings(std::move(given)), dialogAnswer(settings.dialogAnswer) {}

    // One idle step: every handler registered when it began and still registered when
    // its turn comes, called outside the lock, so that a handler may add or remove
    // handlers.
    void onTimer(Timer*) override
    {
        // Handlers are walked in a copy, since an added or removed handler would invalidate
        // iterators into the shared list. One added during the step waits for the next.
        std::vector<IIdleHandler*> handlers;
        {
            const std::lock_guard lock(mutex);
            handlers = idleHandlers;
        }
        for (IIdleHandler* handler : handlers)
        {
            {
                const std::lock_guard lock(mutex);
                // If A removes B in this step, B is still in the copy but no longer in the list,
                // and is skipped. Only the address is compared, so a B that has been destroyed is
                // not touched.
                if (std::find(idleHandlers.begin(), idleHandlers.end(), handler) == idleHandlers.end())
                    continue;
            }
            handler->onIdle();
        }
        // Counted after the last handler has returned, so a higher idleSteps() means a whole step
        // is over.
        const std::lock_guard lock(mutex);
        ++steps;
    }

    // Constant after construction, so it is read without the lock.
    const Settings settings;
    std::atomic<int32> dialogAnswer;
    // Cancel requests not yet used up; a setText call with a cancel flag takes one.
    std::atomic<int32> cancelsAsked{0};
    std::atomic<bool> poolHoldsFiles{false};
    // The thread that builds the State; QueueWorker::canRunNow compares against it.
    const std::thread::id mainThread = std::this_thread::get_id();
    const std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();

    mutable std::mutex mutex; // guards what follows
    std::vector<DialogRequest> dialogs;
    std::vector<std::string> progress;
    std::vector<bool> editFlags;
    // Held without references: a handler has to be removed before it is destroyed.
    std::vector<IIdleHandler*> idleHandlers;
    uint64 steps = 0;
};

namespace
{

using StatePtr = std::shared_ptr<Host::State>;

// Null becomes "(none)", which keeps a missing text apart from an empty one in the printed lines.
std::string utf8(const char16* text)
{
    return text ? std::string(System::utf8OfUtf16(text)) : std::string("(none)");
}

std::u16string captionOf(const char16* text)
{
    return text ? std::u16string(text) : std::u16string(u"(none)");
}

class Platform final : public FUnknownImpl::ImplementsImpl<IPlatform>
{
public:
    explicit Platform(StatePtr state) : state(std::move(state)) {}

    void* reservedQuery3() override { return nullptr; }
    tresult addIdleHandler(IIdleHandler* handler) override
    {
        if (!handler) return kInvalidArgument;
        const std::lock_guard lock(state->mutex);
        // A second registration of the same handler succeeds but adds nothing, so one removal is
        // enough.
        if (std::find(state->idleHandlers.begin(), state->idleHandlers.end(), handler) ==
            state->idleHandlers.end())
            state->idleHandlers.push_back(handler);
        return kResultOk;
    }
    tresult removeIdleHandler(IIdleHandler* handler) override
    {
        const std::lock_guard lock(state->mutex);
        const auto found = std::find(state->idleHandlers.begin(), state->idleHandlers.end(), handler);
        // A handler that is not registered, null included, is an invalid argument.
        if (found == state->idleHandlers.end()) return kInvalidArgument;
        state->idleHandlers.erase(found);
        return kResultOk;
    }
    void reservedAction6() override {}
    int32 reservedQuery7() override { return 0; }
    void reservedAction8() override {}
    bool reservedCheck9() override { return false; }
    bool reservedCheck10() override { return false; }
    bool reservedCheck11() override { return false; }
    int32 reservedQuery12() override { return 0; }
    void reservedAction13() override {}
    uint32 currentTimeMs() override
    {
        // Counts from the creation of the State. The cast keeps the low 32 bits, so the value
        // starts again at 0 after about 49.7 days.
        return uint32(std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                            state->started)
                          .count());
    }

private:
    StatePtr state;
};

class MessageDialog final : public FUnknownImpl::ImplementsImpl<IHostMessageDialog>
{
public:
    explicit MessageDialog(StatePtr state) : state(std::move(state)) {}

    int32 alert(const char16* text, const char16* button1, const char16* button2,
                const char16* button3) override
    {
        return answer("alert", text, button1, button2, button3, false);
    }
    // The check box is only noted as asked for; its value stays as the caller set it.
    int32 ask(const char16* text, const char16* button1, const char16* button2, const char16* button3,
              bool* checkBox) override
    {
        return answer("ask", text, button1, button2, button3, checkBox != nullptr);
    }

private:
    int32 answer(const char* operation, const char16* text, const char16* button1, const char16* button2,
                 const char16* button3, bool checkBoxAsked)
    {
        // Read once, so the printed and the returned answer agree even when setDialogAnswer runs
        // in between.
        const int32 reply = state->dialogAnswer.load();
        std::fprintf(stderr, "test host %s: %s [%s | %s | %s]%s -> %d\n", operation, utf8(text).c_str(),
                     utf8(button1).c_str(), utf8(button2).c_str(), utf8(button3).c_str(),
                     checkBoxAsked ? " with check box" : "", int(reply));
        const std::lock_guard lock(state->mutex);
        // A null message is recorded as an empty text, whereas a null button is recorded as
        // "(none)".
        state->dialogs.push_back({operation,
                                  text ? std::u16string(text) : std::u16string(),
                                  {captionOf(button1), captionOf(button2), captionOf(button3)},
                                  checkBoxAsked});
        return reply;
    }

    StatePtr state;
};

class ProgressDialog final : public FUnknownImpl::ImplementsImpl<IHostProgressDialog>
{
public:
    explicit ProgressDialog(StatePtr state) : state(std::move(state)) {}

    tresult start(int32 mode, const char16* title, bool* canceled) override
    {
        // Cleared first, so that a leftover true does not read as a cancel. The caller's bool must
        // live until end(), because setText may write to it.
        if (canceled) *canceled = false;
        canceledFlag = canceled;
        record("start " + std::to_string(mode) + " " + utf8(title));
        return kResultOk;
    }
    void setMode(int32 mode) override { record("setMode " + std::to_string(mode)); }
    void setMinimum(int32 value) override { record("setMinimum " + std::to_string(value)); }
    void setMaximum(int32 value) override { record("setMaximum " + std::to_string(value)); }
    void setPosition(int32 value) override { record("setPosition " + std::to_string(value)); }
    void nextStage() override { record("nextStage"); }
    void setText(const char16* text) override
    {
        record("setText " + utf8(text));
        // Without a flag there is nothing to cancel, and the request stays for a later text.
        if (!canceledFlag) return;
        // Takes one request off the count only while it is positive. A failed exchange reloads
        // asked and tries again, so two dialogs on different threads cannot use the same request:
        // with a count of 1, one gets it and the other sees 0 and leaves.
        for (int32 asked = state->cancelsAsked.load(); asked > 0;)
            if (state->cancelsAsked.compare_exchange_weak(asked, asked - 1))
            {
                // Recorded before the flag is set, so a caller that sees the cancel also finds it
                // in the progress calls.
                record("cancel");
                *canceledFlag = true;
                return;
            }
    }
    void setDetailText(const char16* text) override { record("setDetailText " + utf8(text)); }
    void show() override { record("show"); }
    void end() override
    {
        record("end");
        // A later setText must not write to a bool that may be gone by then.
        canceledFlag = nullptr;
    }

private:
    void record(std::string call)
    {
        // Printed before the lock is taken, so slow output does not hold up other threads.
        if (state->settings.printProgress) std::fprintf(stderr, "test host progress: %s\n", call.c_str());
        const std::lock_guard lock(state->mutex);
        state->progress.push_back(std::move(call));
    }

    StatePtr state;
    bool* canceledFlag = nullptr; // the caller's, between start and end
};

class MediaPool final : public FUnknownImpl::ImplementsImpl<IHostMediaPool>
{
public:
    explicit MediaPool(StatePtr state) : state(std::move(state)) {}

    // The path plays no part: the same answer holds for each file until setPoolHoldsFiles changes
    // it.
    bool holdsFile(IPath*) override { return state->poolHoldsFiles.load(); }
    void flagEditMedia(bool editing) override
    {
        const std::lock_guard lock(state->mutex);
        state->editFlags.push_back(editing);
    }

private:
    StatePtr state;
};

class PoolAccess final : public FUnknownImpl::ImplementsImpl<IHostPoolAccess>
{
public:
    explicit PoolAccess(StatePtr state) : state(std::move(state)) {}

    // Each call makes a new pool, but the edit flags of them all land in the one list of the
    // State.
    IHostMediaPool* getMediaPool() override { return new MediaPool(state); }

private:
    StatePtr state;
};

class QueueWorker final : public FUnknownImpl::ImplementsImpl<IHostQueueWorker>
{
public:
    explicit QueueWorker(StatePtr state) : state(std::move(state)) {}

    bool canRunNow() override { return std::this_thread::get_id() == state->mainThread; }

private:
    StatePtr state;
};

// Takes no State, as it neither records nor answers anything.
class Setup final : public FUnknownImpl::ImplementsImpl<IHostSetup>
{
};

class HostObject final : public FUnknownImpl::ImplementsImpl<IHostClasses, IHostApplicationInfo>
{
public:
    explicit HostObject(StatePtr state) : state(std::move(state)) {}

    // An unknown id sets the object to null and answers kResultFalse, so the caller's pointer is
    // not left with an old value.
    tresult createInstance(const FUID& id, void** object) override
    {
        if (!object) return kInvalidArgument;
        *object = make(id);
        return *object ? kResultOk : kResultFalse;
    }

    // The pointer leads into the State's constant settings, so it stays valid as long as this
    // object lives.
    const char16* getName() override { return state->settings.name.c_str(); }
    const char16* getVersion() override { return state->settings.version.c_str(); }
    const char16* getBuild() override { return state->settings.build.c_str(); }

private:
    // Each object is cast to the interface asked for before it turns into void*. The caller reads
    // the pointer as that interface, and a cast from the class itself could give another address.
    void* make(const FUID& id)
    {
        if (id == IPlatform::iid) return static_cast<IPlatform*>(new Platform(state));
        if (id == IHostMessageDialog::iid) return static_cast<IHostMessageDialog*>(new MessageDialog(state));
        if (id == IHostProgressDialog::iid)
            return static_cast<IHostProgressDialog*>(new ProgressDialog(state));
        if (id == IHostPoolAccess::iid) return static_cast<IHostPoolAccess*>(new PoolAccess(state));
        if (id == IHostQueueWorker::iid) return static_cast<IHostQueueWorker*>(new QueueWorker(state));
        if (id == IHostSetup::iid) return static_cast<IHostSetup*>(new Setup());
        // The module's list readers make the paths and fractions they read through these.
        if (id == IPath::iid) return static_cast<IPath*>(HostPath::fromUtf8("", HostPath::kFile));
        if (id == IRational::iid) return static_cast<IRational*>(new HostRational);
        return nullptr;
    }

    StatePtr state;
};

} // namespace

Host::Host(Settings settings) : state(std::make_shared<State>(std::move(settings)))
{
    object = new HostObject(state);
    // May come back null, which the destructor allows for; without a timer the idle handlers are
    // not called.
    idleTimer = Timer::create(state.get(), kIdleIntervalMs);
}

Host::~Host()
{
    if (idleTimer)
    {
        // Stopped before the members go, because the timer calls into the State through a plain
        // pointer.
        idleTimer->stop();
        idleTimer->release();
    }
    // Gives up the Host's own reference only; the object lives on while the module holds another.
    object->release();
}

FUnknown* Host::context() const
{
    // No reference is added: a caller that keeps the object beyond the Host's life must add one.
    return object;
}

std::vector<DialogRequest> Host::dialogRequests() const
{
    const std::lock_guard lock(state->mutex);
    // The copy is made under the lock, so the caller can read it while the module goes on
    // recording.
    return state->dialogs;
}

std::vector<std::string> Host::progressCalls() const
{
    const std::lock_guard lock(state->mutex);
    return state->progress;
}

std::vector<bool> Host::poolEditFlags() const
{
    const std::lock_guard lock(state->mutex);
    return state->editFlags;
}

void Host::setDialogAnswer(int32 answer)
{
    state->dialogAnswer = answer;
}

void Host::cancelProgressAtNextText()
{
    // Requests add up: two calls cancel at two texts, not at one.
    ++state->cancelsAsked;
}

void Host::setPoolHoldsFiles(bool holds)
{
    state->poolHoldsFiles = holds;
}

size_t Host::idleHandlerCount() const
{
    const std::lock_guard lock(state->mutex);
    return state->idleHandlers.size();
}

uint64 Host::idleSteps() const
{
    const std::lock_guard lock(state->mutex);
    return state->steps;
}

} // namespace Quelmarsh::TestHost
