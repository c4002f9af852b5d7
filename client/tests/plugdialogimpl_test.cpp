/*
 * Runs the module's message dialog against a scripted host and checks both directions: which host
 * call and captions a request turns into, and how the host's integer answer comes back as a
 * choice. One Script per test links the parts: the test sets the answers, the host passes the
 * Script on to each dialog it makes, and the dialog appends what it was called with. Host and
 * dialogs hold it by reference, so it has to outlive them. Each test expects to start with no host
 * context adopted, which is state of the whole process.
 */
#include "base/funknownimpl.h"
#include "client/connection/plugdialogimpl.h"
#include "client/facade/processhost.h"
#include "core/locator.h"
#include "core/locatorbindings.h"
#include "framework/services/hostservices.h"
#include "framework/services/ihostclasses.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace Quelmarsh::Obrinet::PlugDialogTests
{
namespace
{

// What the host's dialog was handed, and what it answers.
struct Seen
{
    std::string operation;
    std::vector<std::u16string> buttons; // "(null)" for a null caption
    // Whether a check box pointer was passed at all, not what was written through it.
    bool flagGiven = false;
};

struct Script
{
    int32 answer = 1;
    // Reaches the caller only when a check box pointer is passed. The question without a check box
    // sets it to true and still expects suppress to be false.
    bool checkBoxAfter = false;
    std::vector<Seen> seen;
};

// Keeps a null caption apart from an empty one; building a std::u16string straight from a null
// pointer would be undefined behaviour.
std::u16string orNull(const char16* text)
{
    return text ? std::u16string(text) : u"(null)";
}

class ScriptedDialog final : public FUnknownImpl::ImplementsImpl<IHostMessageDialog>
{
public:
    explicit ScriptedDialog(Script& script) : script(script) {}

    int32 alert(const char16*, const char16* b1, const char16* b2, const char16* b3) override
    {
        script.seen.push_back({"alert", {orNull(b1), orNull(b2), orNull(b3)}, false});
        return script.answer;
    }
    int32 ask(const char16*, const char16* b1, const char16* b2, const char16* b3, bool* checkBox) override
    {
        script.seen.push_back({"ask", {orNull(b1), orNull(b2), orNull(b3)}, checkBox != nullptr});
        if (checkBox) *checkBox = script.checkBoxAfter;
        return script.answer;
    }

private:
    Script& script;
};

class ScriptedHost final : public FUnknownImpl::ImplementsImpl<IHostClasses>
{
public:
    explicit ScriptedHost(Script& script) : script(script) {}

    // The result is nulled first, so an unknown id or a host with makesDialogs off answers
    // kResultFalse with a null object. The cast matters because the void pointer must carry the
    // address of the requested interface.
    tresult createInstance(const FUID& id, void** object) override
    {
        *object = nullptr;
        if (id == IHostMessageDialog::iid && makesDialogs)
            *object = static_cast<IHostMessageDialog*>(new ScriptedDialog(script));
        return *object ? kResultOk : kResultFalse;
    }

    bool makesDialogs = true;

private:
    Script& script;
};

// button2 stays unset on purpose: the host must then see a null second caption, with "Later" still
// in third place and not moved up.
Alert::Description request(int32 kind, std::u16string text, bool withCheckBox = false)
{
    Alert::Description description;
    description.kind = kind;
    description.message = std::move(text);
    description.button1 = u"Yes";
    description.button3 = u"Later";
    description.withSuppressOption = withCheckBox;
    return description;
}

TEST(PlugDialogImpl, PassesRequestsToTheHostsDialogAndMapsItsAnswers)
{
    Script script;
    ScriptedHost* host = new ScriptedHost(script);
    ASSERT_TRUE(adoptFirstHostContext(host));
    // The module's dialog is now the process's.
    Alert::IDialog& dialog = Core::getComponent<Alert::IDialog>();
    ASSERT_NE(dynamic_cast<PlugDialogImpl*>(&dialog), nullptr);

    struct Case
    {
        const char* name;
        Alert::Description request;
        int32 hostAnswer;
        bool hostChecks;
        std::optional<Seen> seen; // none: the host's dialog is not called
        int32 choice;
        bool suppress;
    };
    const std::vector<std::u16string> captions{u"Yes", u"(null)", u"Later"};
    // Any object serves as content here. The case only needs an attachment to be present, which
    // makes a request with empty text worth showing.
    IPtr<FUnknown> content = owned(static_cast<FUnknown*>(new ScriptedHost(script)));
    Alert::Description contentOnly = request(0, u"");
    contentOnly.attachment = content;
    // Host answers 0 to 3 come back unchanged, while 4 and -1 both become -1. Two requests never
    // reach the host: empty text without content gives -1, and the unknown kind 5 gives 0.
    const Case cases[] = {
        {"plain alert", request(0, u"Hello"), 2, false, Seen{"alert", captions, false}, 2, false},
        {"kind 2 is an alert too", request(2, u"Hello"), 3, false, Seen{"alert", captions, false}, 3, false},
        {"question without check box", request(1, u"Sure?"), 1, true, Seen{"ask", captions, false}, 1, false},
        {"question with check box", request(1, u"Sure?", true), 1, true, Seen{"ask", captions, true}, 1,
         true},
        {"check box left clear", request(1, u"Sure?", true), 2, false, Seen{"ask", captions, true}, 2, false},
        {"answer 0 kept", request(0, u"Hello"), 0, false, Seen{"alert", captions, false}, 0, false},
        {"answer 4 out of range", request(0, u"Hello"), 4, false, Seen{"alert", captions, false}, -1, false},
        {"negative answer", request(1, u"Sure?"), -1, false, Seen{"ask", captions, false}, -1, false},
        {"empty text, no content", request(0, u""), 1, false, std::nullopt, -1, false},
        {"empty text with content", contentOnly, 1, false, Seen{"alert", captions, false}, 1, false},
        {"unknown kind", request(5, u"Hello"), 1, false, std::nullopt, 0, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        script.answer = c.hostAnswer;
        script.checkBoxAfter = c.hostChecks;
        script.seen.clear();
        const Alert::Result result = dialog.show(c.request);
        EXPECT_EQ(result.button, c.choice);
        EXPECT_EQ(result.suppress, c.suppress);
        EXPECT_FALSE(result.attachment);
        // Stops the test on a mismatch, because seen[0] is read below.
        ASSERT_EQ(script.seen.size(), c.seen ? 1u : 0u);
        if (c.seen)
        {
            EXPECT_EQ(script.seen[0].operation, c.seen->operation);
            EXPECT_EQ(script.seen[0].buttons, c.seen->buttons);
            EXPECT_EQ(script.seen[0].flagGiven, c.seen->flagGiven);
        }
    }

    // A host that makes no dialog shows nothing.
    host->makesDialogs = false;
    script.seen.clear();
    // Earlier requests did get a dialog, so -1 here also shows that the host is asked anew for
    // each request and no dialog is kept from before.
    EXPECT_EQ(dialog.show(request(0, u"Hello")).button, -1);
    EXPECT_TRUE(script.seen.empty());
    host->release();
}

TEST(PlugDialogImpl, ShowsNothingBeforeAHostContextExists)
{
    PlugDialogImpl dialog;
    EXPECT_EQ(dialog.show(request(0, u"Hello")).button, -1);
}

TEST(PlugDialogImpl, OnlyTheFirstHostContextIsKept)
{
    Script script;
    ScriptedHost first(script);
    ScriptedHost second(script);
    EXPECT_TRUE(adoptFirstHostContext(&first));
    EXPECT_FALSE(adoptFirstHostContext(&second));
    // Compared as FUnknown pointers, since that base may lie at another address than the
    // ScriptedHost itself.
    EXPECT_EQ(processHostContext(), static_cast<FUnknown*>(&first));
}

} // namespace
} // namespace Quelmarsh::Obrinet::PlugDialogTests
