#pragma once

#include "base/fstring.h"
#include "base/iptr.h"
#include "core/ireference.h"
#include "core/referenceimpl.h"
#include "framework/services/hostservices.h"

#include <atomic>

namespace Quelmarsh::QmMedia
{

// The progress record of a transfer of media from one database into another. The
// transfer writes its stage, total and done count from its own thread; whoever shows
// the progress reads them from another and sets the cancelled flag when the user
// stops the transfer. Owned by the caller of the transfer; made with one reference.
//
// With a host window, the thread that drives it calls updateWindow: the window gets
// what changed since the last call, and a cancel the window flagged in its own flag
// (windowCancelFlag, handed to it when it opens) becomes the hook's cancel there.
class DataBaseProgressHook : public Core::ReferenceImpl<Core::IVirtualReference>
{
public:
    enum Stage : int32
    {
        kPreparing = 0,
        kPreparingTransfer = 1,
        kTransferring = 2,
        kRollingBack = 3,
        kVerifying = 4,
    };

    DataBaseProgressHook() = default;

    void setStage(int32 value) { stage.store(value); }
    void setTotal(int32 value) { total.store(value); }
    void setDone(int32 value) { done.store(value); }
    int32 getStage() const { return stage.load(); }
    int32 getTotal() const { return total.load(); }
    int32 getDone() const { return done.load(); }

    void cancel() { cancelled.store(true); }
    bool isCancelled() const { return cancelled.load(); }

    // The window's thread only ------------------------------------------------------
    void setWindow(IHostProgressDialog* value);
    IHostProgressDialog* getWindow() const { return window.get(); }
    bool* windowCancelFlag() { return &windowCancelled; }
    void updateWindow();

    // The translated text of a stage; empty for an unknown one. Translated on first
    // use and kept for the rest of the process.
    static const String& stageText(int32 stage);
    // The translated "Transferring database entry %i of %i" with both numbers in.
    static String transferDetail(int32 done, int32 total);

private:
    std::atomic<bool> cancelled{false};
    std::atomic<int32> total{0};
    std::atomic<int32> done{0};
    std::atomic<int32> stage{kPreparing};

    IPtr<IHostProgressDialog> window;
    bool windowCancelled = false;
    int32 shownTotal = 0;
    int32 shownStage = kPreparing;
};

} // namespace Quelmarsh::QmMedia
