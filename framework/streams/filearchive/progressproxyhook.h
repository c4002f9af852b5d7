#pragma once

#include "framework/services/progresshook.h"

namespace Quelmarsh
{

// A progress hook that hands every report on to another hook, which it references.
class ProgressProxyHook : public ProgressHook
{
public:
    explicit ProgressProxyHook(ProgressHook* target);

    bool isRunning() const override { return target->isRunning(); }
    bool isCanceled() const override { return target->isCanceled(); }
    void beginRun() override { target->beginRun(); }
    void endRun() override { target->endRun(); }
    void setText(const char16* text) override { target->setText(text); }
    void setCancelFlag(bool* flag) override { target->setCancelFlag(flag); }
    bool* getCancelFlag() const override { return target->getCancelFlag(); }
    void setMin(int32 value) override { target->setMin(value); }
    void setMax(int32 value) override { target->setMax(value); }
    void setValue(int32 value) override { target->setValue(value); }
    int32 getValue() const override { return target->getValue(); }
    void addValue(int32 delta) override { target->addValue(delta); }
    void setState(int32 value) override { target->setState(value); }
    bool getState() const override { return target->getState(); }
    int32 getDivisor() const override { return target->getDivisor(); }

    ProgressHook* getTarget() const { return target; }

protected:
    ~ProgressProxyHook() override;

private:
    ProgressHook* target;
};

// Reports the progress of one file into the progress of a whole folder: values
// count from an offset, and the file's own text and range are left out.
class UFileArchiveLocalHook : public ProgressProxyHook
{
public:
    UFileArchiveLocalHook(ProgressHook* target, int32 offset) : ProgressProxyHook(target), offset(offset) {}

    void setValue(int32 value) override { ProgressProxyHook::setValue(value + offset); }
    int32 getValue() const override { return ProgressProxyHook::getValue() - offset; }
    void setText(const char16*) override {}
    void setMin(int32) override {}
    void setMax(int32) override {}

private:
    int32 offset;
};

} // namespace Quelmarsh
