#pragma once

// A media-service set-up that writes each call it gets as a line, for tests that must see
// what reaches it and in which order.

#include "base/fstring.h"
#include "media/service/ivarnholdsetup.h"

#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace Quelmarsh::Zentrome::Testing
{

class RecordingSetup final : public QmMedia::IVarnholdSetup
{
public:
    // Every call also goes, with the name in front, into the shared journal when one is
    // given, so that several recorders show the order between them.
    explicit RecordingSetup(std::string name = "setup", std::vector<std::string>* journal = nullptr,
                            tresult answer = kResultOk)
        : name(std::move(name)), journal(journal), answer(answer)
    {
    }

    tresult queryInterface(const FUID& id, void** object) override
    {
        if (!object) return kInvalidArgument;
        *object = (id == IVarnholdSetup::iid || id == FUnknown::iid) ? this : nullptr;
        if (!*object) return kNoInterface;
        addRef();
        return kResultOk;
    }
    // Tests hold it on the stack; the count only counts.
    uint32 addRef() override { return ++references; }
    uint32 release() override { return --references; }

    tresult setConfiguration(QmMedia::IAttributes*) override { return add("setConfiguration"), answer; }
    void initialize(ILogWriter*) override { add("initialize"); }
    void setHostClasses(FUnknown*) override { add("setHostClasses"); }
    void setMediaRegistry(QmMedia::IMediumFactory* given) override
    {
        registry = given;
        add("setMediaRegistry");
    }
    void setSuppressScanningWhenNoClient(bool on) override
    {
        add(std::string("suppress ") + (on ? "on" : "off"));
    }
    void setScanUnknownFileTypes(bool on) override
    {
        add(std::string("unknownTypes ") + (on ? "on" : "off"));
    }
    void groupTag(const char8* group, const char8* attribute) override
    {
        add(std::string("groupTag ") + group + " " + attribute);
    }
    void defineGroup(const char8* group, const char16* displayName) override
    {
        add(std::string("defineGroup ") + group + " " + utf8(displayName));
    }
    tresult registerAttribute(const char8* id, const char16* displayName, int32 type, int16 precision,
                              uint32 flags, QmMedia::IAttributeValueConverter* converter) override
    {
        add(std::string(id) + " \"" + utf8(displayName) + "\" " + std::to_string(type) + " " +
            std::to_string(precision) + " " + std::to_string(flags) + (converter ? " converter" : " 0"));
        return answer;
    }
    void registerArchive(IPath*) override { add("registerArchive"); }

    std::vector<std::string> calls() const
    {
        std::lock_guard guard(mutex);
        return lines;
    }
    int32 references = 1;
    QmMedia::IMediumFactory* registry = nullptr; // the last one handed in

private:
    static std::string utf8(const char16* text)
    {
        String converted(text ? text : u"");
        converted.toMultiByte(kCP_Utf8);
        return converted.text8();
    }
    void add(std::string line)
    {
        std::lock_guard guard(mutex);
        if (journal) journal->push_back(name + ": " + line);
        lines.push_back(std::move(line));
    }

    const std::string name;
    std::vector<std::string>* const journal;
    const tresult answer;
    mutable std::mutex mutex;
    std::vector<std::string> lines;
};

} // namespace Quelmarsh::Zentrome::Testing
