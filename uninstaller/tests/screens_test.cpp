/*
 * Walks through the uninstaller's screens by calling their button actions and checks the current
 * screen, its texts and the log. Confirming on the welcome screen looks for other products that
 * need the same packages: with none the removal starts at once, otherwise a warning comes first
 * and the user must confirm again. Cancelling on either screen ends the program with 0 and leaves
 * the helper unused. After a successful removal the program waits for the done action, while a
 * dismissed request for rights ends it directly.
 */
#include "uninstaller/mainqueue.h"
#include "uninstaller/screens/screencontroller.h"
#include "uninstaller/tests/uninstaller_testsupport.h"

#include <gtest/gtest.h>

namespace Quelmarsh::Wendrake
{
namespace
{

using Testing::RecordingHelper;
using Testing::SortedFolderListing;
using Testing::UninstallerWorld;
using namespace std::chrono_literals;

using Testing::occurrences;

// The welcome screen of a product "My Synth" whose removal goes to a recording
// helper.
class Screens : public ::testing::Test
{
protected:
    explicit Screens(int helperStatus = 0) : helper(helperStatus, "removed")
    {
        world.resource("uninstaller.conf",
                       "title: Synth Remover\nproduct_name: My Synth\ngood_bye_text: Bye now\n"
                       "worklist: work.txt\nown_dependencies: MySynth.dependencies\n");
        world.resource("work.txt", "PKG ID: a\nPKG ID: b\n");
        world.script("exit 0\n");
        world.dependencyFile("MySynth.dependencies", "a\nb\n");
        // The configuration has to be written before this, as the screen shows its texts. The text
        // logged on launch is then thrown away, so each test starts with an empty log.
        window.launch();
        world.output();
    }

    // A product counts as dependent only if it shares a package with ours, which has a and b. Call
    // this before confirming, since that is when the check runs.
    void needsOurPackages(const std::string& product, const std::string& package)
    {
        world.dependencyFile(product + ".dependencies", package + "\n");
    }

    // Waits because the removal may still be running when the confirm action returns.
    std::optional<int> ended() { return application.waitForTermination(60s); }
    // A removal that succeeded leaves the end of the program to the done action.
    void removalSucceeded()
    {
        // A failed assertion leaves only this function, not the calling test. It still protects
        // the next line from a null pointer.
        ASSERT_NE(window.progress(), nullptr);
        const std::optional<RemovalResult> result = window.progress()->waitForRemoval(60s);
        ASSERT_TRUE(result);
        EXPECT_TRUE(result->succeeded);
        EXPECT_FALSE(application.terminationStatus());
    }

    // Declared first, so it exists before the world does and outlives all the other members. The
    // warning's list of products is compared in a fixed order.
    SortedFolderListing sorted;
    UninstallerWorld world;
    RecordingHelper helper;
    Application application{"TerminalFrontEnd"};
    WaitingMainQueue mainQueue;
    ScreenController window{world.delegate, application, Testing::removalSettings(helper.path),
                            mainQueue.jobs()};
};

TEST_F(Screens, WelcomeScreenShowsTheConfiguredTexts)
{
    ViewController& welcome = window.welcome();
    EXPECT_EQ(window.current(), Screen::kWelcome);
    EXPECT_EQ(welcome.outlets.welcome_textfield.text, "This will remove Quelmarsh My Synth ");
    EXPECT_EQ(welcome.outlets.goodbye_message_field.text, "Bye now");
    EXPECT_EQ(window.firstResponder(), &welcome.outlets.confirm_uninstall_button);
    EXPECT_EQ(application.menuTitle(), "Synth Remover");
}

TEST_F(Screens, ConfirmWithoutDependentsGoesStraightToTheRemoval)
{
    window.welcome().confirm_uninstall_button();
    EXPECT_EQ(window.current(), Screen::kProgress);
    // The warning screen is not created when it is skipped.
    EXPECT_EQ(window.dependency(), nullptr);
    removalSucceeded();
    EXPECT_TRUE(helper.ran());

    const std::string output = world.output();
    EXPECT_NE(output.find("\nNo dependency found, commencing with removal\n"
                          "preparing segue\nprogresview_segue\n<ProgressViewController>\n"),
              std::string::npos)
        << output;
    EXPECT_TRUE(output.ends_with("Quelmarsh Uninstaller requires Admin privileges! \nremoved\n")) << output;
}

TEST_F(Screens, ConfirmWithDependentsShowsTheWarningFirst)
{
    // Our packages are a and b, so Alpha and Gamma depend on them, while Beta with z does not and
    // must be missing from the list.
    needsOurPackages("Alpha", "b");
    needsOurPackages("Beta", "z");
    needsOurPackages("Gamma", "a");

    window.welcome().confirm_uninstall_button();
    ASSERT_EQ(window.current(), Screen::kDependency);
    DependencyViewController& warning = *window.dependency();
    EXPECT_EQ(warning.outlets.txt_field_still_required.text,
              "Some files are still required by the following Programs: \n Alpha\nGamma ");
    EXPECT_EQ(
        warning.outlets.reinstall_required_text.text,
        "Files required by the apps listed above will stay. Only files used by My Synth exclusively will "
        "be removed.");
    const std::string output = world.output();
    EXPECT_NE(output.find(
                  "\nfound dependency, opening dependency_segue view\npreparing segue\ndependency_segue\n["),
              std::string::npos)
        << output;
    // The warning screen runs the check again for its list.
    EXPECT_EQ(occurrences(output, "ran dependency check against Gamma, returned: true\n"), 2u);
    // Nothing may be removed while the warning is still unanswered.
    EXPECT_FALSE(helper.ran());

    warning.uninstall_anyway_action();
    EXPECT_EQ(window.current(), Screen::kProgress);
    removalSucceeded();
    EXPECT_TRUE(helper.ran());
    // The earlier output() call took the text of the first change of screen, so this looks only at
    // what followed. Going on from the warning logs no segue.
    EXPECT_EQ(world.output().find("preparing segue"), std::string::npos);
}

TEST_F(Screens, CancelEndsTheProgramWithoutStartingTheRemoval)
{
    window.welcome().cancel_uninstall_button();
    EXPECT_EQ(application.terminationStatus(), 0);
    EXPECT_EQ(world.output(), "");

    needsOurPackages("Alpha", "a");
    // The fixture's application has already ended with 0 and could not show a second end, so the
    // warning's cancel gets an application and window of its own.
    Application other("TerminalFrontEnd");
    ScreenController second(world.delegate, other, Testing::removalSettings(helper.path), mainQueue.jobs());
    second.launch();
    second.welcome().confirm_uninstall_button();
    world.output();
    second.dependency()->cancel_dep_view();
    EXPECT_EQ(other.terminationStatus(), 0);
    EXPECT_EQ(world.output(), "User decided dependencies are still required. Quitting app.\n");
    EXPECT_EQ(second.current(), Screen::kDependency);
    EXPECT_FALSE(helper.ran());
}

TEST_F(Screens, OnlyTheSegueTableLeadsAway)
{
    // A segue that is not allowed from the welcome screen and one that does not exist are both
    // refused with an exception, and the current screen must stay as it was.
    EXPECT_THROW(window.performSegue("dependency_to_progress", Screen::kWelcome), std::logic_error);
    EXPECT_THROW(window.performSegue("unknown", Screen::kWelcome), std::logic_error);
    EXPECT_EQ(window.current(), Screen::kWelcome);
}

class DismissedPrompt : public Screens
{
protected:
    // The helper's status 126 stands for a request for rights that the user dismissed.
    DismissedPrompt() : Screens(126) {}
};

TEST_F(DismissedPrompt, EndsTheProgramWithZeroAfterTheFailureLine)
{
    window.welcome().confirm_uninstall_button();
    // Nobody has to press done here: the failed removal ends the program itself, and with 0
    // because the user chose to stop. Waiting for that end first makes sure the failure line is in
    // the log when it is read.
    EXPECT_EQ(ended(), 0);
    EXPECT_TRUE(world.output().ends_with(
        "Quelmarsh Uninstaller requires Admin privileges! \n"
        "applescript did fail, error: the request for administrator rights was dismissed\n"));
}

} // namespace
} // namespace Quelmarsh::Wendrake
