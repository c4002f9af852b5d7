/*
 * Checks the alert functions by putting a recording dialog behind the process-wide IDialog
 * provider slot and reading back the descriptions that reach it. The fixture installs its provider
 * for one test and restores the earlier one afterwards; in between, a call travels through the
 * slot to the dialog, which keeps the description and answers with the values the test set. The
 * case that needs no recording dialog saves and restores the same slot by hand.
 */
#include "core/alert.h"
#include "core/alertdialog.h"
#include "core/locatorbindings.h"

#include "base/fobject.h"

#include <gtest/gtest.h>

#include <vector>

namespace Quelmarsh::Alert
{
namespace
{

// Records what it was shown and answers what the test chose.
class RecordingDialog : public IDialog
{
public:
    Result show(const Description& description) override
    {
        // The count is read before the description is stored, because the stored copy keeps a
        // reference of its own. The cast holds only because the tests attach nothing but FObject
        // instances.
        if (description.attachment)
            attachmentCountWhileShown = static_cast<FObject*>(description.attachment.get())->getRefCount();
        shown.push_back(description);
        Result result;
        result.button = answer;
        result.suppress = suppress;
        result.attachment = resultAttachment;
        return result;
    }

    std::vector<Description> shown;
    int32 answer = 0;
    bool suppress = false;
    FUnknown* resultAttachment = nullptr;
    int32 attachmentCountWhileShown = 0;
};

class FixedProvider : public Core::ITProvider<IDialog>
{
public:
    IDialog* component() override { return dialog; }
    IDialog* dialog = nullptr;
};

class AlertWithDialog : public testing::Test
{
protected:
    AlertWithDialog()
    {
        provider.dialog = &dialog;
        Core::setProvider<IDialog>(provider);
    }
    ~AlertWithDialog() override { Core::ProviderSlot<IDialog>::provider.store(saved); }

    // Initialised before the constructor body installs the test's provider, so it holds the
    // earlier one. The destructor body puts it back while dialog and provider still exist, so the
    // slot never points at a dead provider.
    Core::ITProvider<IDialog>* saved = Core::ProviderSlot<IDialog>::provider.load();
    RecordingDialog dialog;
    FixedProvider provider;
};

TEST(AlertWithoutDialog, RunsToTheEndWithTheMissingAnswer)
{
    Core::ITProvider<IDialog>* saved = Core::ProviderSlot<IDialog>::provider.load();
    Core::getComponent<IDialog>(true); // no host: the do-nothing dialog

    EXPECT_FALSE(askKind1(u"Retry?", u"Retry", u"Cancel"));
    EXPECT_FALSE(askKind0(u"Retry?", u"Retry", u"Cancel"));
    // Starts as true so that the check below proves show writes false, not that it leaves the flag
    // alone.
    bool suppress = true;
    EXPECT_EQ(show(1, u"Message", u"A", u"B", u"C", &suppress), -1);
    EXPECT_FALSE(suppress);
    // A caller that repeats while its second button is chosen stops.
    int attempts = 0;
    // The missing answer is -1, not 2, so the body never runs; the limit of three only keeps a
    // failing test from looping forever.
    while (show(1, u"Failed", u"Cancel", u"Retry", nullptr, nullptr) == 2 && attempts < 3)
        ++attempts;
    EXPECT_EQ(attempts, 0);
    showKind0(u"Note");
    showKind2(u"Note", u"OK");

    Core::ProviderSlot<IDialog>::provider.store(saved);
}

TEST_F(AlertWithDialog, FunctionsFillTheirKindAndFields)
{
    showKind0(u"zero");
    showKind0(u"zero", u"OK");
    showKind2(u"two");
    showKind2(u"two", u"OK");
    askKind0(u"ask0", u"Yes", u"No");
    askKind1(u"ask1", u"Yes", u"No");
    // Must stop the test on a mismatch: the loop below uses the same index for the six expected
    // rows.
    ASSERT_EQ(dialog.shown.size(), 6u);

    struct Expected
    {
        int32 kind;
        const char16_t* message;
        const char16_t* button1;
        const char16_t* button2;
    };
    // Rows follow the order of the calls above. A button that the call leaves out is expected as
    // empty text.
    const Expected expected[] = {{0, u"zero", u"", u""},      {0, u"zero", u"OK", u""},
                                 {2, u"two", u"", u""},       {2, u"two", u"OK", u""},
                                 {0, u"ask0", u"Yes", u"No"}, {1, u"ask1", u"Yes", u"No"}};
    for (size_t i = 0; i < dialog.shown.size(); ++i)
    {
        const Description& description = dialog.shown[i];
        EXPECT_EQ(description.kind, expected[i].kind) << i;
        EXPECT_EQ(description.message, expected[i].message) << i;
        EXPECT_EQ(description.button1, expected[i].button1) << i;
        EXPECT_EQ(description.button2, expected[i].button2) << i;
        EXPECT_TRUE(description.button3.empty()) << i;
        EXPECT_FALSE(description.withSuppressOption) << i;
    }
}

TEST_F(AlertWithDialog, AskIsTrueOnlyForTheFirstButton)
{
    for (const int32 answer : {-1, 0, 1, 2, 3})
    {
        dialog.answer = answer;
        EXPECT_EQ(askKind1(u"?", u"Yes", u"No"), answer == 1) << answer;
    }
}

TEST_F(AlertWithDialog, ShowPassesButtonsAndTheSuppressOption)
{
    dialog.answer = 3;
    dialog.suppress = true;
    bool suppress = false;
    // Null labels arrive as empty text, and passing a flag address is what sets
    // withSuppressOption; the second call passes null and the option stays off.
    EXPECT_EQ(show(1, u"Message", nullptr, nullptr, nullptr, &suppress), 3);
    EXPECT_TRUE(suppress);
    EXPECT_EQ(show(0, u"Message", u"A", u"B", u"C", nullptr), 3);

    ASSERT_EQ(dialog.shown.size(), 2u);
    const Description& bare = dialog.shown[0];
    EXPECT_TRUE(bare.button1.empty() && bare.button2.empty() && bare.button3.empty());
    EXPECT_TRUE(bare.withSuppressOption);
    const Description& full = dialog.shown[1];
    EXPECT_EQ(full.button3, u"C");
    EXPECT_FALSE(full.withSuppressOption);
}

TEST_F(AlertWithDialog, AttachmentsAreHeldDuringTheRequestAndReleasedAfter)
{
    FObject* attachment = new FObject();
    FObject* answered = new FObject();
    dialog.resultAttachment = answered;
    dialog.answer = 2;

    EXPECT_EQ(show(0, attachment, u"OK", nullptr, nullptr, nullptr), 2);
    EXPECT_EQ(dialog.attachmentCountWhileShown, 2); // ours and the request's
    // Drops the recorded description and with it its reference to the attachment; otherwise the
    // count below could not be back at 1.
    dialog.shown.clear();
    EXPECT_EQ(attachment->getRefCount(), 1);
    EXPECT_EQ(answered->getRefCount(), 1);
    attachment->release();
    answered->release();
}

} // namespace
} // namespace Quelmarsh::Alert
