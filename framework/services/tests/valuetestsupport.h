#pragma once

#include "base/fstring.h"
#include "base/updatehandler.h"
#include "cm/cmobject.h"
#include "framework/services/fmessage.h"
#include "framework/services/ivalue.h"
#include "framework/services/value.h"

#include <string>
#include <thread>
#include <vector>

namespace Quelmarsh::Testing
{

// Delivers the change messages queued so far, as one tick of the update timer does.
inline void tick()
{
    UpdateHandler::instance()->triggerDeferredUpdates();
}

inline std::string utf8Of(String text)
{
    text.toWideString();
    text.toMultiByte(kCP_Utf8);
    return text.text8() ? text.text8() : "";
}

// A dependent of one value that records each message, the value it read then and the
// thread it ran on. It leaves every object it follows when it goes.
class RecordingDependent : public IDependent
{
public:
    struct Update
    {
        int32 message;
        int32 value;
        std::thread::id thread;
    };

    explicit RecordingDependent(Binding::Value& value) : value(&value) { value.addDependent(this); }
    ~RecordingDependent() { UpdateHandler::instance()->removeDependent(nullptr, this); }
    RecordingDependent(const RecordingDependent&) = delete;
    RecordingDependent& operator=(const RecordingDependent&) = delete;

    tresult queryInterface(const FUID&, void** object) override
    {
        *object = nullptr;
        return kNoInterface;
    }
    uint32 addRef() override { return 1; }
    uint32 release() override { return 1; }
    void update(FUnknown*, int32 message) override
    {
        updates.push_back({message, message == Binding::Value::kValueDestroyed ? -1 : value->getValue(),
                           std::this_thread::get_id()});
    }

    std::vector<int32> messages() const
    {
        std::vector<int32> result;
        for (const Update& entry : updates)
            result.push_back(entry.message);
        return result;
    }

    Binding::Value* value;
    std::vector<Update> updates;
};

// A target that counts how often a value told it and keeps the edit messages it got.
class RecordingTarget : public CmObject
{
public:
    void updateFromObject(CmObject* changed, int32 message) override
    {
        ++told;
        lastMessage = message;
        lastChanged = changed;
    }
    int32 notify(FMessage* message) override
    {
        editMessages.emplace_back(message->getMessageName());
        return 1;
    }

    int32 told = 0;
    int32 lastMessage = 0;
    CmObject* lastChanged = nullptr;
    std::vector<std::string> editMessages;
};

// An outside object connected to a value. It lives on the stack; its edit interface
// can be withheld.
class RecordingPlug : public IValueTarget, public IValueEditTarget
{
public:
    explicit RecordingPlug(bool takesEdits = true) : takesEdits(takesEdits) {}

    FUnknown* unknown() { return static_cast<IValueTarget*>(this); }

    tresult queryInterface(const FUID& interfaceId, void** object) override
    {
        if (interfaceId == IValueTarget::iid || interfaceId == FUnknown::iid)
            *object = static_cast<IValueTarget*>(this);
        else if (takesEdits && interfaceId == IValueEditTarget::iid)
            *object = static_cast<IValueEditTarget*>(this);
        else
        {
            *object = nullptr;
            return kNoInterface;
        }
        ++references;
        return kResultOk;
    }
    uint32 addRef() override { return ++references; }
    uint32 release() override { return --references; }
    tresult reserved() override { return kResultOk; }
    void valueChanged(IValue2* value, int32 tag) override
    {
        changes.push_back({value ? value->getInt() : -1, tag});
    }
    void beginEdit(IValue2*) override { ++begins; }
    void endEdit(IValue2*) override { ++ends; }

    struct Change
    {
        int32 value;
        int32 tag;
        bool operator==(const Change&) const = default;
    };

    bool takesEdits;
    int32 references = 0;
    std::vector<Change> changes;
    int32 begins = 0;
    int32 ends = 0;
};

} // namespace Quelmarsh::Testing
