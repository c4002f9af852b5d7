/*
 * Forwards what a value reports to an outside object. The value calls updateFromObject or notify;
 * each asks the plug for the matching interface at that moment, makes the call and releases the
 * interface again. A plug that lacks the interface is passed over without an error.
 */
#include "framework/services/uplugtarget.h"

#include "framework/services/fmessage.h"
#include "framework/services/value.h"

namespace Quelmarsh::Binding
{

namespace
{
// Null for a missing object as well as for one of another class, so callers need a single test.
Value* valueOf(CmObject* object)
{
    return object && object->isTypeOf("Binding::Value", true) ? static_cast<Value*>(object) : nullptr;
}
} // namespace

tresult UPlugTarget::queryInterface(const FUID& interfaceId, void** object)
{
    if (plug && plug->queryInterface(interfaceId, object) == kResultOk) return kResultOk;
    if (interfaceId == IMessageReceiver::iid)
    {
        addRef();
        *object = static_cast<IMessageReceiver*>(this);
        return kResultOk;
    }
    return CmObject::queryInterface(interfaceId, object);
}

void UPlugTarget::updateFromObject(CmObject* changed, int32)
{
    Value* value = valueOf(changed);
    if (!value) return;
    if (auto* valueTarget = queryInterfaceOf<IValueTarget>(plug))
    {
        valueTarget->valueChanged(value->asIValue2(), value->getTag());
        valueTarget->release();
    }
}

int32 UPlugTarget::notify(FMessage* message)
{
    if (!message) return 0;
    const bool begin = message->isMessage("BeginEdit");
    if (!begin && !message->isMessage("EndEdit")) return 0;
    Value* value = valueOf(message->getObject("Value"));
    auto* editTarget = queryInterfaceOf<IValueEditTarget>(plug);
    if (value && editTarget)
    {
        if (begin)
            editTarget->beginEdit(value->asIValue2());
        else
            editTarget->endEdit(value->asIValue2());
    }
    // Stands outside the block above because the query may have succeeded although the message
    // carried no value.
    if (editTarget) editTarget->release();
    return 1;
}

tresult UPlugTarget::receive(IMessage2* message)
{
    return message && message->isMessage("IsPlugTarget") ? kResultTrue : kResultFalse;
}

} // namespace Quelmarsh::Binding
