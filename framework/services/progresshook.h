#pragma once

#include "base/ftypes.h"
#include "core/referenceimpl.h"

#include <atomic>

namespace Quelmarsh
{

namespace Binding
{
class IntValue;
class StringValue;
class Value;
} // namespace Binding

// What a long operation reports its progress to: how far it has come, what it does
// and whether it should stop. The operation does not know who watches; subclasses
// react to the reports.
//
// The progress, its range and the text are kept in observable values that a
// subclass provides (and owns), so that a display can depend on them; without them
// the reports (setMin, setMax, setValue, addValue, setText) change nothing and
// getValue answers 0. Subclasses that override the reports see them directly. The
// on/off state value belongs to the hook.
//
// The cancel flag belongs to the caller and must stay valid while it is set. It is
// read and written atomically, so one thread may cancel while another polls; the
// count is atomic too. Everything else is used by the thread that runs the operation.
class ProgressHook : public Core::ReferenceImpl<Core::IVirtualReference>
{
public:
    // No progress or text value, the state off.
    ProgressHook();

    virtual bool isRunning() const { return runDepth > 0; }
    // True when a cancel flag is set and it is true.
    virtual bool isCanceled() const;
    // Runs nest: these only count (endRun at depth 0 goes below 0).
    virtual void beginRun() { ++runDepth; }
    virtual void endRun() { --runDepth; }
    virtual void setText(const char16* text);
    // Null clears the flag.
    virtual void setCancelFlag(bool* flag) { cancelFlag.store(flag); }
    virtual bool* getCancelFlag() const { return cancelFlag.load(); }
    virtual void setMin(int32 value);
    virtual void setMax(int32 value);
    virtual void setValue(int32 value);
    virtual int32 getValue() const;
    // The progress value's setValue of its value plus delta (clamped to int32).
    virtual void addValue(int32 delta);
    virtual void setState(int32 value);
    virtual bool getState() const;
    virtual int32 getDivisor() const { return divisor; }

    // Where the reports go; the hook takes no reference (the subclass owns them).
    void setProgressValue(Binding::IntValue* value) { progressValue = value; }
    void setTextValue(Binding::StringValue* value) { textValue = value; }
    Binding::IntValue* getProgressValue() const { return progressValue; }
    Binding::StringValue* getTextValue() const { return textValue; }
    Binding::Value* getStateValue() const { return stateValue; }

    // The factor by which callers scale 64-bit amounts down to the progress range.
    void setDivisor(int32 value) { divisor = value; }
    // Stores the divisor for the total, sets the maximum to total / divisor and
    // answers the divisor.
    int32 setTotal64(int64 total);
    // Sets the caller's flag when there is one; answers the flag, null without one.
    bool* cancel();

    // 1 below 2^31, else the smallest power of ten that brings the total to at most
    // 2^31 - 1. Totals so large that the divisor would leave 32 bits keep 10^9.
    static int32 divisorFor(int64 total);

protected:
    ~ProgressHook() override;

    Binding::IntValue* progressValue = nullptr;
    Binding::StringValue* textValue = nullptr;

private:
    Binding::Value* stateValue;
    std::atomic<bool*> cancelFlag{nullptr};
    int32 runDepth = 0;
    int32 divisor = 1;
};

} // namespace Quelmarsh
