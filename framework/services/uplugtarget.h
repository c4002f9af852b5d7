#pragma once

#include "cm/cmobject.h"
#include "framework/services/imessage.h"

namespace Quelmarsh::Binding
{

// The target that Value::connect puts between a value and an outside object (the
// plug): value changes reach the plug's IValueTarget, edit brackets its optional
// IValueEditTarget. The plug is held without a reference; whoever connected it keeps
// it alive while the value lives. Interface queries go to the plug first.
class UPlugTarget : public CmObject, public IMessageReceiver
{
public:
    QM_DECLARE_CLASS(UPlugTarget, CmObject)

    explicit UPlugTarget(FUnknown* plug) : plug(plug) {}

    // The plug's answer when it has the interface; else the IMessageReceiver face or
    // what any framework object answers.
    tresult queryInterface(const FUID& interfaceId, void** object) override;
    uint32 addRef() override { return CmObject::addRef(); }
    uint32 release() override { return CmObject::release(); }

    // A value's change goes to the plug with the value's tag; the message is not read.
    void updateFromObject(CmObject* changed, int32 message) override;
    // "BeginEdit" and "EndEdit" (answered 1) reach the plug's edit interface when it has
    // one and the message carries a value; any other message is answered 0.
    int32 notify(FMessage* message) override;
    UPlugTarget* clone() const override { return new UPlugTarget(plug); }

    // The probe "IsPlugTarget" is answered kResultTrue, anything else kResultFalse.
    tresult receive(IMessage2* message) override;

    FUnknown* getPlug() const { return plug; }

private:
    FUnknown* plug;
};

} // namespace Quelmarsh::Binding
