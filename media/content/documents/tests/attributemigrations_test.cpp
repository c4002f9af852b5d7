/*
 * Checks the migrations that fill or rename attributes from older values, the function that writes
 * a text into a raw value list, and the migrator that runs several migrations in turn. A medium is
 * built in two forms from the same named texts, an attribute set and a raw value list. The helper
 * at the top runs one migration on both forms and compares answers and values, so the tables need
 * to look at the set form alone. The raw form also depends on a lookup for attribute records, and
 * two tests take a record out of it.
 */
#include "media/content/documents/attributemigratorimp.h"
#include "media/content/documents/charactermigration.h"
#include "media/content/documents/migrationvalues.h"
#include "media/content/documents/pulsewickmigration.h"
#include "media/content/documents/tests/migrationtestsupport.h"

#include <gtest/gtest.h>

namespace Quelmarsh::QmMedia
{
namespace
{

using Testing::NamedTexts;
using Testing::RecordTable;
using Testing::TwoForms;

// Runs the migration on both forms of a medium and checks that they agree on the
// answer and on every named value; answers the set form's answer.
template <class Migration>
bool runOnBothForms(TwoForms& medium, const std::vector<const char8*>& names)
{
    // One instance serves both forms, so state kept from the set run would show up as a difference
    // in the raw run.
    Migration migration;
    const bool setAnswer = migration.migrate(*medium.set);
    const bool rawAnswer = migration.migrate(medium.list, medium.records.lookup());
    EXPECT_EQ(setAnswer, rawAnswer);
    for (const char8* name : names)
        EXPECT_EQ(medium.setValue(name), medium.rawValue(name)) << name;
    return setAnswer;
}

// The character is split at the separator and its parts are sorted and partly renamed.
// "Mono|Glissando|Warm" gives the properties "Monophonic|Warm", and "Glissando" goes to the
// articulations. Parts are compared whole, so "Monotone" stays as it is. Empty parts inside or at
// the end vanish, as "Poly||Glass|" becomes "Polyphonic|Glassy". A part such as "Decay" goes to
// neither side.
TEST(CharacterMigration, SplitsTheCharacterIntoPropertiesAndArticulations)
{
    // In the expected texts "-" stands for a value the medium does not hold. A target that already
    // has a value is kept, even when the character would yield another one.
    const struct
    {
        NamedTexts values;
        std::string properties;
        std::string articulations;
        // True only if at least one target was written. With "Kept" already in the properties,
        // "Mono|Glissando" still answers true because the articulations were empty, but false once
        // both targets are filled.
        bool changed;
    } cases[] = {
        {{{"MusicalCharacter", "Mono|Glissando|Warm"}}, "Monophonic|Warm", "Glissando", true},
        {{{"MusicalCharacter", "Fast Attack|Decay"}}, "-", "-", false},
        {{{"MusicalCharacter", "Bright|Warm"}}, "Bright|Warm", "-", true},
        {{{"MusicalCharacter", "Monotone"}}, "Monotone", "-", true},
        {{{"MusicalCharacter", "Poly||Glass|"}}, "Polyphonic|Glassy", "-", true},
        // A leading separator makes the whole text one part.
        {{{"MusicalCharacter", "|Mono|Warm"}}, "|Mono|Warm", "-", true},
        {{{"MusicalCharacter", "Mono|Glissando"}, {"MusicalProperties", "Kept"}}, "Kept", "Glissando", true},
        {{{"MusicalCharacter", "Mono|Glissando"},
          {"MusicalProperties", "Kept"},
          {"MusicalArticulations", "Legato"}},
         "Kept",
         "Legato",
         false},
        {{{"MusicalCharacter", "Poly"}, {"MusicalProperties", "Kept"}}, "Kept", "-", false},
        {{{"MusicalProperties", "Kept"}}, "Kept", "-", false},
        {{{"MusicalCharacter", ""}}, "-", "-", false},
    };
    for (const auto& c : cases)
    {
        TwoForms medium(c.values);
        // Names the row in a failure by the text of its first value, since the loop itself has no
        // row names.
        SCOPED_TRACE(c.values.front().second);
        EXPECT_EQ(runOnBothForms<CharacterMigration>(medium, {"MusicalProperties", "MusicalArticulations"}),
                  c.changed);
        EXPECT_EQ(medium.setValue("MusicalProperties"), c.properties);
        EXPECT_EQ(medium.setValue("MusicalArticulations"), c.articulations);
        // The migration must leave its source untouched. The check relies on the character being
        // listed first in its row; the row that starts with the properties has no character to
        // compare.
        if (c.values.front().first == "MusicalCharacter")
        {
            EXPECT_EQ(medium.setValue("MusicalCharacter"), c.values.front().second);
        }
    }
}

// A UTF-16 source must give a UTF-16 result. Going through 8-bit text could damage the non-ASCII
// letter in the first part.
TEST(CharacterMigration, KeepsTheWidthOfTheCharacterTextInAttributeSets)
{
    IPtr<PAttributes> set = owned(new PAttributes);
    set->set("MusicalCharacter", FVariant(u"W\u00e4rm|Glissando"), 0);
    EXPECT_TRUE(CharacterMigration().migrate(*set));
    FVariant properties;
    ASSERT_EQ(set->get("MusicalProperties", properties), kResultOk);
    // Has to stop the test on failure, because the next line reads the value as 16-bit text.
    ASSERT_EQ(properties.getKind(), FVariant::kString16);
    EXPECT_EQ(std::u16string(properties.getString16()), u"W\u00e4rm");
    // Starts at a value other than the expected 0, so a getFlags that writes nothing cannot pass.
    uint32 flags = 99;
    set->getFlags("MusicalProperties", flags);
    EXPECT_EQ(flags, 0u);
}

// A rename needs both a known kit name and an accepted manufacturer. It writes the new name and a
// content set made of that name, a separator and a fixed identifier.
TEST(PulsewickMigration, RenamesTheMakersDrumKitsOnce)
{
    const NamedTexts granite = {{"MediaLibraryName", "Brannock Granite Kit"},
                                {"MediaLibraryManufacturerName", "Quelmarsh Media Inc"}};
    TwoForms medium(granite);
    const std::vector<const char8*> names = {"MediaLibraryName", "MediaContentSet"};
    EXPECT_TRUE(runOnBothForms<PulsewickMigration>(medium, names));
    EXPECT_EQ(medium.setValue("MediaLibraryName"), "Granite Kit");
    EXPECT_EQ(medium.setValue("MediaContentSet"), "Granite Kit|h0d8vk2s5m1ao9qe3t7gc4nl6b");
    // The medium now carries the new name, so a second run must find nothing to do and answer
    // false for both forms.
    EXPECT_FALSE(runOnBothForms<PulsewickMigration>(medium, names));

    // The rows cover a foreign manufacturer, a missing one and a name in lower case, which all
    // leave the medium alone. One row already holds the right content set, and there the changed
    // name alone is enough for the answer true.
    const struct
    {
        NamedTexts values;
        std::string name;
        std::string contentSet;
        bool changed;
    } cases[] = {
        {{{"MediaLibraryName", "Brannock Granite Kit"}, {"MediaLibraryManufacturerName", "Tessovar Audio"}},
         "Brannock Granite Kit",
         "-",
         false},
        {{{"MediaLibraryName", "Tessovar Common Kit"}, {"MediaLibraryManufacturerName", "Quelmarsh Media"}},
         "Clatter Kit",
         "Clatter Kit|v3k8od2gh6s1em9tq4pa0lc7jb",
         true},
        {{{"MediaLibraryName", "Quillane"},
          {"MediaLibraryManufacturerName", "Quelmarsh Media"},
          {"MediaContentSet", "Quillane Orlin|e5q0lt7ac2hv9km4sg1db6on3p"}},
         "Quillane Orlin",
         "Quillane Orlin|e5q0lt7ac2hv9km4sg1db6on3p",
         true},
        {{{"MediaLibraryName", "Brannock Loft Kit"}}, "Brannock Loft Kit", "-", false},
        {{{"MediaLibraryName", "brannock loft kit"}, {"MediaLibraryManufacturerName", "Quelmarsh Media"}},
         "brannock loft kit",
         "-",
         false},
    };
    for (const auto& c : cases)
    {
        // Each row gets its own medium, so no rename carries over to the next one.
        TwoForms other(c.values);
        SCOPED_TRACE(c.values.front().second);
        EXPECT_EQ(runOnBothForms<PulsewickMigration>(other, names), c.changed);
        EXPECT_EQ(other.setValue("MediaLibraryName"), c.name);
        EXPECT_EQ(other.setValue("MediaContentSet"), c.contentSet);
    }
}

// The rename is all or nothing. If the content set cannot be stored for want of a record, the name
// must not change either, or the medium would end up with a new name and no matching content set.
TEST(PulsewickMigration, ARawListWithoutAContentSetRecordKeepsItsName)
{
    TwoForms medium(
        {{"MediaLibraryName", "Brannock Heirloom Kit"}, {"MediaLibraryManufacturerName", "Quelmarsh Media"}});
    // Makes the lookup find no record for this name; it is entered before lookup() is called.
    medium.records.missing.insert("MediaContentSet");
    EXPECT_FALSE(PulsewickMigration().migrate(medium.list, medium.records.lookup()));
    EXPECT_EQ(medium.rawValue("MediaLibraryName"), "Brannock Heirloom Kit");
    EXPECT_EQ(medium.list.size(), 2u);
}

// A new raw value needs two things: a record from the lookup and a template value already in the
// list. Without either one the call answers false and the list keeps its size.
TEST(SetRawValue, NeedsARecordAndCopiesTheTemplatesDeclarationAndFlags)
{
    TwoForms medium(NamedTexts{{"Title", "Old"}, {"FilePath", "/a.wav"}});
    medium.records.missing.insert("Unknown");
    const RecordLookup lookup = medium.records.lookup();
    const auto templateValue = findRawValueByName(medium.list, "FilePath");

    EXPECT_FALSE(setRawValue(medium.list, "Unknown", String("x"), lookup, templateValue.get()));
    // A record for this name can be found, as the later successful call shows, so only the null
    // template causes the refusal.
    EXPECT_FALSE(setRawValue(medium.list, "Genre", String("x"), lookup, nullptr));
    EXPECT_EQ(medium.list.size(), 2u);

    // An existing value changes its text only.
    ASSERT_TRUE(setRawValue(medium.list, "Title", String(u"N\u00e9w"), lookup, templateValue.get()));
    const auto title = findRawValueByName(medium.list, "Title");
    EXPECT_EQ(title->flags, 1);
    // The text was handed over as UTF-16 but is stored as 8-bit UTF-8, so U+00E9 becomes the two
    // bytes C3 A9.
    ASSERT_EQ(title->value.getKind(), FVariant::kString8);
    EXPECT_STREQ(title->value.getString8(), "N\xC3\xA9w");

    ASSERT_TRUE(setRawValue(medium.list, "Genre", String("Rock"), lookup, templateValue.get()));
    ASSERT_EQ(medium.list.size(), 3u);
    // A new value is appended at the end. It takes param and flags from the template, but its
    // record comes from the lookup under its own name.
    const auto& added = *medium.list.back();
    EXPECT_EQ(added.param, templateValue->param);
    EXPECT_EQ(added.flags, templateValue->flags);
    EXPECT_EQ(added.record.get(), medium.records.find("Genre"));
    EXPECT_STREQ(added.value.getString8(), "Rock");
}

// Answers as told and records that it ran.
class ScriptedMigration : public IAttributeMigration
{
public:
    // Keeps a reference to the caller's list, which must therefore outlive the migration.
    ScriptedMigration(std::vector<std::string>& runs, std::string name, bool answer)
        : runs(runs), name(std::move(name)), answer(answer)
    {
    }
    bool migrate(RawValueList&, const RecordLookup&) override
    {
        runs.push_back(name + " raw");
        return answer;
    }
    bool migrate(IAttributes&) override
    {
        runs.push_back(name + " set");
        return answer;
    }

private:
    std::vector<std::string>& runs;
    std::string name;
    bool answer;
};

// The first two migrations answer false, so the last one alone decides the total, and both
// outcomes are tried.
TEST(AttributeMigratorImp, RunsEveryMigrationInOrderAndAnswersWhetherAnyChanged)
{
    for (const bool lastAnswer : {true, false})
    {
        std::vector<std::string> runs;
        AttributeMigratorImp migrator;
        migrator.addMigration(std::make_unique<ScriptedMigration>(runs, "first", false));
        // A null migration must be skipped without a crash and without an entry in the run list.
        migrator.addMigration(nullptr);
        migrator.addMigration(std::make_unique<ScriptedMigration>(runs, "second", false));
        migrator.addMigration(std::make_unique<ScriptedMigration>(runs, "last", lastAnswer));
        IPtr<PAttributes> set = owned(new PAttributes);
        // An empty list and an empty lookup are enough, because the scripted migrations touch
        // neither.
        RawValueList list;
        EXPECT_EQ(migrator.migrate(*set), lastAnswer);
        EXPECT_EQ(migrator.migrate(list, RecordLookup()), lastAnswer);
        EXPECT_EQ(runs, (std::vector<std::string>{"first set", "second set", "last set", "first raw",
                                                  "second raw", "last raw"}));
    }
}

// Guards against stopping at the first true answer. The character migration already reports a
// change here, and the kit must still be renamed afterwards.
TEST(AttributeMigratorImp, AnEarlierChangeDoesNotStopTheLaterMigrations)
{
    AttributeMigratorImp migrator;
    migrator.addMigration(std::make_unique<CharacterMigration>());
    migrator.addMigration(std::make_unique<PulsewickMigration>());
    TwoForms medium(NamedTexts{{"MusicalCharacter", "Mono"},
                               {"MediaLibraryName", "Brannock Loft Kit"},
                               {"MediaLibraryManufacturerName", "Quelmarsh Media"}});
    EXPECT_TRUE(migrator.migrate(*medium.set));
    EXPECT_EQ(medium.setValue("MusicalProperties"), "Monophonic");
    EXPECT_EQ(medium.setValue("MediaLibraryName"), "Loft Kit");
}

} // namespace
} // namespace Quelmarsh::QmMedia
