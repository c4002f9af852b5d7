/*
 * Tests the setup side of the facade: configuration, log writers, observers, attribute records,
 * user attributes and interface queries. Each test creates a facade against a scripted server,
 * makes host calls, then compares the returned values with the calls and records the server
 * received. Reference counts are checked as exact numbers, because they show who holds an object
 * after a call. Objects the facade or a log writer refers to are declared before the facade or
 * outlive it by an extra reference, and the tests end the connection with terminate before the
 * facade goes.
 */
#include "base/stringobject.h"
#include "client/facade/processhost.h"
#include "client/tests/facadeworld.h"
#include "framework/services/fbufferlogger.h"
#include "framework/services/logentry.h"
#include "media/model/iattributerecord.h"
#include "media/model/iuserattribute.h"
#include "media/model/pattributes.h"
#include "media/model/userattribute.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <regex>
#include <string>
#include <vector>

namespace Quelmarsh::Obrinet
{
namespace VarnSetupTest
{
namespace
{

using VarnSetupOnUserAddress = Testing::FacadeWorld;

// The object's count as it stands.
template <class Counted>
uint32 countOf(Counted* object)
{
    // addRef returns the count including the new reference, hence the minus one. The count is
    // raised for a moment, so no other thread may be changing it meanwhile.
    const uint32 count = object->addRef();
    object->release();
    return count - 1;
}

std::string utf8Of(const char16* text)
{
    // A null text gets a visible marker, so a failed comparison can tell it from an empty one.
    if (!text) return "<null>";
    String value(text);
    // Converts the local copy in place; the caller's text stays as it was. An empty result may
    // have no 8-bit text, which becomes "".
    value.toMultiByte(kCP_Utf8);
    return value.text8() ? value.text8() : "";
}

// Builds a server answer that carries flags alone. The tests use 0x80 for yes and 0x7F for no: the
// latter sets every lower bit, so code that merely tested for nonzero would be caught.
Zentrome::ResultArgs flagged(int64 flags)
{
    Zentrome::ResultArgs answer;
    answer.flags = flags;
    return answer;
}

TEST_F(VarnSetupOnUserAddress, SetConfigurationSendsTheConfigurationAsAMediaListOfOneAndKeepsItEitherWay)
{
    IPtr<Varn> facade = create();
    server.backend().script("configure", {flagged(0x80), flagged(0x7F)});
    auto* accepted = new QmMedia::PAttributes;
    accepted->set("VH_CLIENT_NAME", FVariant("Host"), 0);
    // The count is now 2. setConfiguration takes over one of them, so the test can still inspect
    // the object after the facade has dropped it.
    accepted->addRef(); // the test's look, besides the reference handed over
    auto* refused = new QmMedia::PAttributes;
    refused->addRef();

    EXPECT_EQ(kResultOk, facade->setConfiguration(accepted));
    // One reference is the test's and one the facade's; a count of 3 would mean that the facade
    // had added its own instead of taking the one handed over.
    EXPECT_EQ(2u, countOf(accepted)) << "the facade holds the caller's reference";
    EXPECT_EQ(kResultFalse, facade->setConfiguration(refused));
    // The swap happens although the server said no: the accepted object is back to the test's
    // single reference and the refused one takes its place.
    EXPECT_EQ(1u, countOf(accepted)) << "the old configuration is let go";
    EXPECT_EQ(2u, countOf(refused)) << "a refused configuration is kept";

    const auto made = calls();
    ASSERT_EQ(2u, made.size());
    // The object ids of the archive form are addresses; the rest is exact.
    EXPECT_EQ("configure(<?xml version=\"1.0\" encoding=\"utf-8\"?>\r"
              "<tovrin-media>\r"
              "   <list name=\"media\" type=\"obj\">\r"
              "      <obj class=\"QmMedia::PAttributes\" ID=\"*\">\r"
              "         <list name=\"PAttr\" type=\"obj\">\r"
              "            <obj class=\"QmMedia::PStringIDMediaAttribute\" ID=\"*\">\r"
              "               <string name=\"ID\" value=\"VH_CLIENT_NAME\"/>\r"
              "               <int name=\"Type\" value=\"8\"/>\r"
              "               <int name=\"Flags\" value=\"0\"/>\r"
              "               <string name=\"String\" value=\"Host\" wide=\"true\"/>\r"
              "            </obj>\r"
              "         </list>\r"
              "      </obj>\r"
              "   </list>\r"
              "</tovrin-media>\r)",
              std::regex_replace(made[0], std::regex(R"(ID="\d+")"), "ID=\"*\""));
    // rfind with start position 0 can match only at the beginning, so this is a starts-with check.
    EXPECT_EQ(0u, made[1].rfind("configure(<?xml", 0)) << made[1];
    EXPECT_EQ(std::string::npos, made[1].find("VH_CLIENT_NAME")) << "the second configuration alone";
    facade->terminate(false);
    facade = nullptr;
    // Destroying the facade gives back the configuration it held, leaving the test's reference for
    // the release below.
    EXPECT_EQ(1u, countOf(refused));
    accepted->release();
    refused->release();
}

TEST_F(VarnSetupOnUserAddress, SetLoggerChainsADifferentWriterBehindTheOldOneAndOnlyRepublishesTheSame)
{
    // Declared first and so destroyed last: both the older writer and the facade hold references
    // to this recorder.
    Quelmarsh::Testing::LineRecorder newer;
    IPtr<FBufferLogger> older = owned(new FBufferLogger());
    IPtr<Varn> facade = create();
    ASSERT_EQ(nullptr, clientLogWriter()) << "file logging is off";

    // The test's reference, the facade's and its observer list's.
    facade->initialize(older.get());
    EXPECT_EQ(older.get(), clientLogWriter());
    EXPECT_EQ(3u, countOf(older.get()));

    // Clears the published writer behind the facade's back. Handing in the same writer again must
    // publish it anew, yet the count stays at 3 because nothing is chained or referenced twice.
    setClientLogWriter(nullptr);
    facade->initialize(older.get());
    EXPECT_EQ(older.get(), clientLogWriter());
    EXPECT_EQ(3u, countOf(older.get()));
    logPrintf(older.get(), "alone\n");
    EXPECT_EQ(std::vector<std::string>{}, newer.takeTexts()) << "no next logger attached";

    // A different writer replaces the old one in the facade and its observer list, and is attached
    // behind the old one, so code still logging to the old writer reaches the new one too.
    facade->initialize(&newer);
    EXPECT_EQ(&newer, clientLogWriter());
    EXPECT_EQ(1u, countOf(older.get())) << "the facade let the old writer go";
    // The facade's reference, its observer list's and the old writer's, which forwards to it.
    EXPECT_EQ(4u, newer.references.load());
    const int32 keptBefore = older->keptLineCount();
    // One line written to the old writer must show up in both places: its own kept lines grow by
    // one and the recorder receives the text.
    logPrintf(older.get(), "forwarded\n");
    EXPECT_EQ(keptBefore + 1, older->keptLineCount()) << "the old writer still writes its own lines";
    // These two calls log through the facade itself, which now writes to the new writer directly.
    facade->setSuppressScanningWhenNoClient(true);
    facade->setScanUnknownFileTypes(false);
    EXPECT_EQ((std::vector<std::string>{"forwarded\n", "Varn::setSuppressScanningWhenNoClient\n",
                                        "Varn::setScanUnknownFileTypes\n"}),
              newer.takeTexts());

    facade->initialize(nullptr);
    EXPECT_EQ(nullptr, clientLogWriter());
    // The facade and its observer list gave theirs back, 4 minus 2. What remains is the recorder's
    // own count and the older writer's forwarding reference.
    EXPECT_EQ(2u, newer.references.load());
    facade->terminate(false);
}

// The pointer in a printf form of an unsigned long long ("%llX", "0x%llx").
std::string addressText(const char* format, const void* pointer)
{
    // The longest result is "0x", 16 digits and the terminator, 19 characters, so nothing is cut
    // off.
    char text[32];
    std::snprintf(text, sizeof text, format,
                  static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(pointer)));
    return text;
}

// File logging is off, so the facade starts without a writer; the one handed in later
// gets the observer list's lines as well as the facade's own.
TEST_F(VarnSetupOnUserAddress, AWriterHandedInLaterGetsTheObserverLinesToo)
{
    Quelmarsh::Testing::LineRecorder log;
    Testing::TerminationObserver first;
    // The recorder and both observers stand outside the inner block, so they are still alive when
    // the facade's destructor logs its last line.
    Testing::TerminationObserver late;
    {
        IPtr<Varn> facade = create();
        facade->initialize(&log);
        facade->addObserver(&first, "first");
        // This observer was not added before; the removal is logged all the same.
        facade->removeObserver(&late);
        facade->notifyOnTerminate();
        // Added after the notification and without a name. It is still listed when the facade is
        // destroyed, which produces the DTOR line with an empty name, while the already notified
        // first observer is not reported there.
        facade->addObserver(&late, nullptr);
        facade->terminate(false);
    }
    EXPECT_EQ(1, first.terminations);
    std::vector<std::string> observerLines;
    // Keeps just the lines starting with one of these four prefixes, so other facade lines may
    // come and go without breaking the exact comparison below.
    for (const std::string& line : log.takeTexts())
        if (line.rfind("Varn::addObserver", 0) == 0 || line.rfind("Varn::removeObserver", 0) == 0 ||
            line.rfind("Varn::notifyOnTerminate", 0) == 0 || line.rfind("Varnhold DTOR", 0) == 0)
            observerLines.push_back(line);
    EXPECT_EQ((std::vector<std::string>{
                  "Varn::addObserver: [observer (" + addressText("%llX", &first) + "h)], name: first\n",
                  "Varn::removeObserver: [observer (" + addressText("%llX", &late) + "h)]\n",
                  "Varn::notifyOnTerminate\n",
                  "Varn::notifyOnTerminate ... [" + addressText("0x%llx", &first) +
                      "] [first] onVarnholdTerminate ()\n",
                  "Varn::addObserver: [observer (" + addressText("%llX", &late) + "h)], name: \n",
                  "Varnhold DTOR: Observer not removed: \n",
              }),
              observerLines);
}

// Registration before the content start stays local. onContentInitStart then sends the whole set
// as one list in registration order, so a single call carries both records.
TEST_F(VarnSetupOnUserAddress, AttributesRegisteredBeforeTheStartTravelWholeWithoutMetaInfo)
{
    IPtr<Varn> facade = create();
    ASSERT_EQ(kResultOk, facade->registerAttribute("Mood", u"Stimmung \u00e4", QmMedia::kAttributeText, 3,
                                                   0x21, nullptr));
    ASSERT_EQ(kResultOk,
              facade->registerAttribute("Tempo", u"Tempo", QmMedia::kAttributeReal, 1, 0, nullptr));
    facade->onContentInitStart();

    // at throws on an empty list, so a missing call fails the test instead of reading past the
    // end.
    EXPECT_EQ("registerAttributeList([Mood;Tempo])", calls().at(0));
    const auto sent = recordsSent();
    ASSERT_EQ(2u, sent.size());
    EXPECT_EQ("Mood", sent[0].id.raw);
    // The 16-bit name travels as UTF-8: the single character 00e4 becomes the two bytes C3 A4.
    EXPECT_EQ("Stimmung \xC3\xA4", sent[0].displayName.raw);
    EXPECT_EQ("", sent[0].metaInfo.raw);
    EXPECT_EQ(QmMedia::kAttributeText, sent[0].type);
    EXPECT_EQ(3, sent[0].precision);
    EXPECT_EQ(0x21, sent[0].marks);
    EXPECT_EQ(QmMedia::kAttributeReal, sent[1].type);
    facade->terminate(false);
}

// Contrasts the two ways to a record: lookupAttributeRecord looks in the local registry and gives
// null on a miss, while provideAttributeRecord goes on to ask the server and registers what comes
// back.
TEST_F(VarnSetupOnUserAddress, ProvidesRegisteredRecordsLocallyAndFetchesAnUnknownOneOnce)
{
    IPtr<Varn> facade = create();
    ASSERT_EQ(kResultOk,
              facade->registerAttribute("FilePath", u"Path", QmMedia::kAttributeUrl, 2, 0, nullptr));
    QmMedia::IAttributeRecord* path = facade->provideAttributeRecord("FilePath");
    ASSERT_NE(nullptr, path);
    EXPECT_EQ(path, facade->lookupAttributeRecord("url")) << "url stands for FilePath";
    EXPECT_EQ(std::vector<std::string>{}, calls());

    // This is the record the server will give back for the next raw record request.
    server.backend().record.id.raw = "Genre";
    server.backend().record.displayName.raw = "Genre";
    server.backend().record.metaInfo.raw = "ignored";
    server.backend().record.type = QmMedia::kAttributeText;
    EXPECT_EQ(nullptr, facade->lookupAttributeRecord("Genre")) << "lookups never ask the server";
    QmMedia::IAttributeRecord* genre = facade->provideAttributeRecord("Genre");
    ASSERT_NE(nullptr, genre);
    // The same pointer comes back from both calls, so the fetched record was stored and not built
    // again; the call list confirms a single request.
    EXPECT_EQ(genre, facade->provideAttributeRecord("Genre"));
    EXPECT_EQ(genre, facade->lookupAttributeRecord("Genre"));
    EXPECT_EQ(std::vector<std::string>{"getRawAttributeRecord(Genre)"}, calls());

    // A record the registry cannot take (the server knows no such id) answers null, and
    // is asked for again next time.
    server.backend().record = {};
    EXPECT_EQ(nullptr, facade->provideAttributeRecord("Nothing"));
    EXPECT_EQ(nullptr, facade->provideAttributeRecord("Nothing"));
    // One request for Genre plus two for the unknown id: a failed fetch is not remembered.
    EXPECT_EQ(3u, calls().size());
    facade->terminate(false);
}

// The description works in both directions: the host fills in name, kind and precision, and the
// server's id and display name are written back into the same string objects.
TEST_F(VarnSetupOnUserAddress, PrepareNewUserAttributeSendsANameAndWritesTheServersIdentityBack)
{
    IPtr<Varn> facade = create();
    Zentrome::RawAttributeRecord first;
    first.id.raw = "UserNum2_Weight";
    first.displayName.raw = "Weight \xC3\xBC";
    first.marks = 0x1;
    Zentrome::RawAttributeRecord second;
    second.id.raw = "UserText_Colour";
    second.displayName.raw = "Colour";
    // Bit 0x1 shows up as isRemoved and bit 0x2 as getMark1. The extra 0x80 must disturb neither,
    // so 0x82 gives false and true in the table below.
    second.marks = 0x2 | 0x80;
    server.backend().scriptPrepared({first, second});

    const struct
    {
        const char16* name;
        int32 kind;
        int16 precision;
        const char* id;
        const char* shown;
        bool firstMark;
        bool secondMark;
    } cases[] = {
        {u"Weight", QmMedia::kUserNumber, 2, "UserNum2_Weight", "Weight \xC3\xBC", true, false},
        {u"Colour", QmMedia::kUserText, 0, "UserText_Colour", "Colour", false, true},
    };
    for (const auto& each : cases)
    {
        SCOPED_TRACE(each.id);
        const auto name = owned(new StringObject);
        name->setText16(each.name);
        const auto id = owned(new StringObject);
        // A prior text proves that the id is overwritten. It is not sent either: the first record
        // received by the server has an empty id.
        id->setText8("before");
        QmMedia::UserAttributeDescription description{name.get(), id.get(), each.kind, each.precision};
        IPtr<QmMedia::IUserAttribute> made = owned(facade->prepareNewUserAttribute(description));
        ASSERT_NE(nullptr, made.get());
        EXPECT_STREQ(each.id, id->getText8());
        EXPECT_EQ(each.shown, utf8Of(name->getText16()));
        EXPECT_STREQ(each.id, made->getId());
        EXPECT_EQ(each.shown, utf8Of(made->getDisplayName()));
        // The scripted records leave type and precision unset, so these values must come from the
        // host's description.
        EXPECT_EQ(each.kind, made->getType());
        EXPECT_EQ(each.precision, made->getPrecision());
        EXPECT_EQ(each.firstMark, made->isRemoved());
        EXPECT_EQ(each.secondMark, made->getMark1());
    }
    const auto sent = recordsSent();
    ASSERT_EQ(2u, sent.size());
    EXPECT_EQ("", sent[0].id.raw);
    EXPECT_EQ("Weight", sent[0].displayName.raw);
    EXPECT_EQ(QmMedia::kUserNumber, sent[0].type);
    EXPECT_EQ(2, sent[0].precision);
    // The marks in the server's answer belong to the result; the request itself carries none.
    EXPECT_EQ(0, sent[0].marks);
    EXPECT_EQ("", sent[1].metaInfo.raw);

    // The server's empty answer is its refusal: no attribute, the host's record untouched.
    server.backend().scriptPrepared({Zentrome::RawAttributeRecord()});
    const auto name = owned(new StringObject);
    name->setText16(u"Refused");
    // The id object may be null. Here the refusal also has to leave the name as the host set it.
    QmMedia::UserAttributeDescription refused{name.get(), nullptr, QmMedia::kUserText, 0};
    EXPECT_EQ(nullptr, facade->prepareNewUserAttribute(refused));
    EXPECT_EQ("Refused", utf8Of(name->getText16()));
    facade->terminate(false);
}

// Preparing comes first because it yields the attribute the later calls send. Adding transmits the
// attribute's record, whereas removing needs the id alone.
TEST_F(VarnSetupOnUserAddress, AddUserAttributeIsDecidedByTheAnswersYesBitAndRemoveSendsTheId)
{
    IPtr<Varn> facade = create();
    EXPECT_FALSE(facade->addUserAttribute(nullptr));
    EXPECT_EQ(std::vector<std::string>{}, calls()) << "a null attribute is not sent";

    Zentrome::RawAttributeRecord answer;
    answer.id.raw = "UserBool_Loud";
    answer.displayName.raw = "Loud";
    // Both mark bits are set on purpose, so that the zero marks expected in the sent records prove
    // they were dropped and not merely absent.
    answer.marks = 0x3;
    server.backend().scriptPrepared({answer});
    const auto name = owned(new StringObject);
    name->setText16(u"Loud");
    IPtr<QmMedia::IUserAttribute> loud =
        owned(facade->prepareNewUserAttribute({name.get(), nullptr, QmMedia::kUserYesNo, 0}));
    ASSERT_NE(nullptr, loud.get());

    server.backend().script("addUserAttribute", {flagged(0x80), flagged(0x7F)});
    EXPECT_TRUE(facade->addUserAttribute(loud.get()));
    // The same attribute is sent a second time; nothing is answered from memory, and 0x7F lacks
    // the yes bit.
    EXPECT_FALSE(facade->addUserAttribute(loud.get()));
    facade->removeUserAttribute("UserBool_Loud");
    // A null id is not sent, as the single removal in the call list below shows.
    facade->removeUserAttribute(nullptr);

    const auto sent = recordsSent();
    ASSERT_EQ(3u, sent.size());
    // Record 0 belongs to the prepare call; 1 and 2 are the two adds, which must be identical
    // although their answers differed.
    for (size_t index : {1u, 2u})
    {
        EXPECT_EQ("UserBool_Loud", sent[index].id.raw);
        EXPECT_EQ("Loud", sent[index].displayName.raw);
        EXPECT_EQ("", sent[index].metaInfo.raw);
        EXPECT_EQ(QmMedia::kUserYesNo, sent[index].type);
        EXPECT_EQ(0, sent[index].marks) << "the attribute's marks stay here";
    }
    EXPECT_EQ((std::vector<std::string>{"prepareNewUserAttribute(*)", "addUserAttribute(*)",
                                        "addUserAttribute(*)", "removeUserAttribute(UserBool_Loud)"}),
              calls());
    facade->terminate(false);
}

// Unlike the result of prepareNewUserAttribute, the pointer is not taken over with owned here, and
// asking again must return the very same object.
TEST_F(VarnSetupOnUserAddress, GetUserAttributeAsksTheServerOnceThenAnswersFromItsCache)
{
    Quelmarsh::Testing::LineRecorder log;
    IPtr<Varn> facade = create();
    facade->initialize(&log);
    // A null id gives null without a request or a log line: the first line recorded is that of the
    // real question below.
    EXPECT_EQ(nullptr, facade->getUserAttribute(nullptr));
    server.backend().record.id.raw = "UserNum3_Size";
    server.backend().record.displayName.raw = "Size";
    server.backend().record.type = QmMedia::kUserNumber;
    server.backend().record.precision = 3;
    server.backend().record.marks = 0x2;

    QmMedia::IUserAttribute* size = facade->getUserAttribute("UserNum3_Size");
    ASSERT_NE(nullptr, size);
    EXPECT_STREQ("UserNum3_Size", size->getId());
    EXPECT_EQ("Size", utf8Of(size->getDisplayName()));
    EXPECT_EQ(3, size->getPrecision());
    // Marks of 0x2 leave bit 0x1 clear, so the attribute is not removed but has the other mark.
    EXPECT_FALSE(size->isRemoved());
    EXPECT_TRUE(size->getMark1());
    EXPECT_EQ(size, facade->getUserAttribute("UserNum3_Size"));
    EXPECT_EQ(std::vector<std::string>{"getUserAttribute(UserNum3_Size)"}, calls());
    const auto lines = log.takeTexts();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ("Varn::getUserAttribute (attrId=UserNum3_Size)\n", lines[0]);
    facade->terminate(false);
}

// Covers calls made after terminate. Those that need the server must return their failure value
// without reaching it, and those answered from local data must go on working.
TEST_F(VarnSetupOnUserAddress, WithoutItsConnectionEveryCallGivesItsFailureAnswerAtOnceAndLogsItsLine)
{
    Quelmarsh::Testing::LineRecorder log;
    IPtr<Varn> facade = create();
    ASSERT_EQ(kResultOk,
              facade->registerAttribute("Title", u"Title", QmMedia::kAttributeText, 2, 0, nullptr));
    facade->terminate(false);
    // Taken after terminate so that its own call is included and the later comparison counts new
    // calls alone.
    const size_t before = calls().size();
    // The writer is attached after terminate, which keeps earlier lines out of the exact list at
    // the end.
    facade->initialize(&log);

    auto* configuration = new QmMedia::PAttributes;
    configuration->addRef();
    EXPECT_EQ(kResultFalse, facade->setConfiguration(configuration));
    // One reference is the test's, the other the facade's: a lost connection changes the answer
    // but not who holds the configuration.
    EXPECT_EQ(2u, countOf(configuration)) << "kept all the same";
    const auto name = owned(new StringObject);
    name->setText16(u"Any");
    EXPECT_EQ(nullptr, facade->prepareNewUserAttribute({name.get(), nullptr, QmMedia::kUserText, 0}));
    QmMedia::UserAttributeDescription parsed{name.get(), nullptr, 0, 0};
    // Parsing needs no server. The prefix ends at the first underscore and later underscores
    // become spaces, so "UserText_Mood_Board" gives "Mood Board". The filled description then
    // serves to build an attribute by hand, since preparing one has just failed.
    EXPECT_TRUE(facade->parseUserAttributeId("UserText_Mood_Board", &parsed)) << "answered here";
    EXPECT_EQ("Mood Board", utf8Of(name->getText16()));
    IPtr<QmMedia::IUserAttribute> attribute =
        owned(static_cast<QmMedia::IUserAttribute*>(new QmMedia::UserAttribute(parsed)));
    EXPECT_FALSE(facade->addUserAttribute(attribute.get()));
    facade->removeUserAttribute("UserText_Mood_Board");
    EXPECT_EQ(nullptr, facade->provideAttributeRecord("Unknown"));
    EXPECT_EQ(nullptr, facade->getUserAttribute("UserText_Mood_Board"));
    EXPECT_NE(nullptr, facade->provideAttributeRecord("Title")) << "registered records stay";
    EXPECT_NE(nullptr, facade->lookupAttributeRecord("Title"));
    EXPECT_EQ(before, calls().size());
    // The parse and both provideAttributeRecord calls leave no line here, so adding logging to
    // them would break this list.
    EXPECT_EQ((std::vector<std::string>{"Varn::setConfiguration\n", "Varn::prepareNewUserAttribute\n",
                                        "Varn::addUserAttribute\n",
                                        "Varn::removeUserAttribute (attrId=UserText_Mood_Board)\n",
                                        "Varn::getUserAttribute (attrId=UserText_Mood_Board)\n",
                                        "Varn::lookupAttributeRecord (attrId=Title)\n"}),
              log.takeTexts());
    // The facade lets go of the configuration first; the release after it then drops the last
    // reference.
    facade = nullptr;
    configuration->release();
}

// A single quote is doubled in the host's own string object, which was set as 16-bit text and is
// read back as 8-bit text.
TEST_F(VarnSetupOnUserAddress, EscapesQuotesInTheHostsText)
{
    IPtr<Varn> facade = create();
    const auto text = owned(new StringObject);
    text->setText16(u"it's");
    facade->escapeQuotes(text.get());
    EXPECT_STREQ("it''s", text->getText8());
    facade->terminate(false);
}

// With several base interfaces, each view of the facade can have its own address. A query must
// return the address matching the requested id, or calls through it would reach the wrong
// interface.
TEST_F(VarnSetupOnUserAddress, EachInterfaceIdGivesItsOwnViewAndTheRootIdTheMediaLibrary)
{
    IPtr<Varn> facade = create();
    FUnknown* setup = static_cast<QmMedia::IVarnholdSetup*>(facade.get());
    const struct
    {
        FUID id;
        void* view;
    } views[] = {
        {FUnknown::iid, static_cast<QmMedia::IVarnhold*>(facade.get())},
        {QmMedia::IVarnhold::iid, static_cast<QmMedia::IVarnhold*>(facade.get())},
        {QmMedia::IVarnholdSetup::iid, static_cast<QmMedia::IVarnholdSetup*>(facade.get())},
        {QmMedia::IAttributeAccess::iid, static_cast<QmMedia::IAttributeAccess*>(facade.get())},
        {QmMedia::IVarnholdAttributeRecords::iid,
         static_cast<QmMedia::IVarnholdAttributeRecords*>(facade.get())},
        {IIdleHandler::iid, static_cast<IIdleHandler*>(facade.get())},
    };
    for (const auto& each : views)
    {
        void* found = nullptr;
        ASSERT_EQ(kResultOk, setup->queryInterface(each.id, &found));
        EXPECT_EQ(each.view, found);
        // One reference from create and one added by the query. Releasing through the found view
        // brings it back to 1, which the next round depends on.
        EXPECT_EQ(2, facade->referenceCount());
        static_cast<FUnknown*>(found)->release();
    }
    // Raises the count through one view and lowers it through another: 2, then 1, shows that the
    // views share a single count.
    EXPECT_EQ(2u, setup->addRef());
    EXPECT_EQ(1u, static_cast<QmMedia::IAttributeAccess*>(facade.get())->release());
    facade->terminate(false);
}

} // namespace
} // namespace VarnSetupTest
} // namespace Quelmarsh::Obrinet
