#pragma once

#include "base/fstring.h"
#include "core/locatorbindings.h"
#include "framework/services/itranslationreceiver.h"

#include <string>
#include <vector>

namespace Quelmarsh::Testing
{

inline const std::string kXmlHead = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";

// UTF-8 of a UTF-16 text, for readable expectations.
inline std::string utf8(const char16* text)
{
    if (!text) return "(null)";
    String converted(text);
    converted.toMultiByte(kCP_Utf8);
    return converted.text8() ? converted.text8() : "";
}

// Keeps every call as a line "language code|name" or "string key|context|language|text"
// (UTF-8) and answers `answer`, or kStopReading from the call numbered stopAt on.
class RecordingReceiver : public ITranslationReceiver
{
public:
    int32 addLanguage(const char8* code, const char16* name) override
    {
        calls.push_back("language " + std::string(code) + "|" + utf8(name));
        return next();
    }
    int32 addString(const char16* key, const char8* language, const char16* text) override
    {
        return addStringInContext(key, u"", language, text);
    }
    int32 addStringInContext(const char16* key, const char16* context, const char8* language,
                             const char16* text) override
    {
        calls.push_back("string " + utf8(key) + "|" + utf8(context) + "|" + language + "|" + utf8(text));
        return next();
    }

    std::vector<std::string> calls;
    int32 answer = kAccepted;
    size_t stopAt = SIZE_MAX;

private:
    int32 next() const { return calls.size() >= stopAt ? kStopReading : answer; }
};

// Stands in for the program's dialog service and keeps the messages it was shown;
// the previous provider returns with the guard.
class RecordingDialog : public Alert::IDialog, public Core::ITProvider<Alert::IDialog>
{
public:
    RecordingDialog() { Core::setProvider<Alert::IDialog>(*this); }
    ~RecordingDialog() override { Core::ProviderSlot<Alert::IDialog>::provider.store(saved); }

    Alert::Result show(const Alert::Description& description) override
    {
        messages.push_back(description.message);
        return {};
    }
    Alert::IDialog* component() override { return this; }

    std::vector<std::u16string> messages;

private:
    Core::ITProvider<Alert::IDialog>* saved = Core::ProviderSlot<Alert::IDialog>::provider.load();
};

} // namespace Quelmarsh::Testing
