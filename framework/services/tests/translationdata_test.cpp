/*
 * Checks how translation data is recognised, read and compared. parse() wraps
 * parseTranslationData(), which picks the XML reader or the older scanner by the first bytes; both
 * hand languages and texts to a receiver whose answer can end the read. RecordingReceiver keeps
 * those calls as lines, so a test compares their order and content in one go, and RecordingDialog
 * keeps the reported errors. The last group covers TranslationChecker, which answers like a
 * receiver and stops where the printf placeholders of a key and its text differ.
 */
#include "framework/services/tests/translationtestsupport.h"
#include "framework/services/translationchecker.h"
#include "framework/services/translationdata.h"
#include "framework/services/translationparserold.h"

#include <gtest/gtest.h>

#include <string>

namespace Quelmarsh
{
namespace
{

using Testing::RecordingDialog;
using Testing::RecordingReceiver;

struct Parsed
{
    bool ok;
    std::string errorText;
    int32 line;
};

// Runs one request over the data. The size goes along separately, so the bytes may contain NULs.
// String may give null for an empty error text, which becomes "" here because a std::string cannot
// be built from null.
Parsed parse(const std::string& data, ITranslationReceiver* receiver, bool addLanguages = true,
             bool report = false)
{
    TranslationParseRequest request;
    request.receiver = receiver;
    request.data = data.data();
    request.size = static_cast<int32>(data.size());
    request.addLanguages = addLanguages;
    const bool ok = parseTranslationData(request, report);
    String text(request.errorText);
    return {ok, text.text8() ? text.text8() : "", request.line};
}

using Testing::kXmlHead;

TEST(TranslationDataFormat, FirstBytesChooseTheFormat)
{
    const std::string declaration = "ENCODING=\"UTF-8\"";
    auto declarationAt = [&declaration](size_t offset)
    { return std::string(offset, ' ') + declaration + "<a/>"; };
    struct Case
    {
        const char* what;
        std::string data;
        bool xml;
    };
    // The declaration is 16 bytes long and must end within the first 127: starting at 111 it fills
    // bytes 111 to 126 and counts, starting at 112 it reaches byte 127 and does not. A NUL ends
    // the search. A byte order mark alone is not enough; something must follow it.
    const Case cases[] = {
        {"byte order mark without declaration", "\xEF\xBB\xBF<a/>", true},
        {"declaration at byte 100", declarationAt(100), true},
        {"declaration ending at byte 127", declarationAt(127 - declaration.size()), true},
        {"declaration ending at byte 128", declarationAt(128 - declaration.size()), false},
        {"declaration at byte 130", declarationAt(130), false},
        {"NUL before the declaration", std::string("<a", 2) + '\0' + declarationAt(10), false},
        {"three bytes", "\xEF\xBB\xBF", false},
        {"lower-case declaration", "<?xml encoding=\"utf-8\"?><a/>", true},
        {"other encoding", "<?xml encoding=\"latin1\"?><a/>", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(isXmlTranslationData(c.data.data(), static_cast<int32>(c.data.size())), c.xml) << c.what;
    EXPECT_FALSE(isXmlTranslationData(nullptr, 10));
}

TEST(TranslationDataFormat, ThreeByteDataGoesToTheOlderScanner)
{
    // As XML the bytes would be an empty document; the older scanner reads them as raw text.
    RecordingReceiver receiver;
    const Parsed result = parse("\xEF\xBB\xBF", &receiver);
    EXPECT_FALSE(result.ok);
    // The message proper ends at the first line break; the excerpt of the input follows it.
    EXPECT_EQ(result.errorText.substr(0, result.errorText.find('\n')),
              "The context is not valid for raw text yet!");
}

//------------------------------------------------------------------------------
// XML

TEST(TranslationXml, HandsOnLanguagesAndTextsWithContextAndEscapes)
{
    // Mixed in are entries that must produce no call: the empty fr language, the Other branch, the
    // empty fr text and the String with an empty key. In the data \n and \t are two characters
    // each and become control characters, while the unknown \x keeps its backslash. The letters ff
    // are written \x66\x66 because a plain f after \x96 would be read as another hex digit.
    const std::string data = kXmlHead +
                             "<Root>\n"
                             "<LanguageTable>\n"
                             "  <language key=\"de\">Deutsch</language>\n"
                             "  <language key=\"fr\"></language>\n"
                             "  <language key=\"jp\">\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E</language>\n"
                             "</LanguageTable>\n"
                             "<Other><x>ignored</x></Other>\n"
                             "<StringTable>\n"
                             "  <String Key=\"Save\\nAll\\x\" Context=\"menu\">\n"
                             "    <us>Save all</us><de>Alles\\tsichern</de><fr></fr>\n"
                             "  </String>\n"
                             "  <String Key=\"Open\"><de>\xC3\x96\x66\x66nen</de></String>\n"
                             "  <String Key=\"\"><de>ohne Schl\xC3\xBCssel</de></String>\n"
                             "</StringTable>\n"
                             "</Root>\n";
    RecordingReceiver receiver;
    const Parsed result = parse(data, &receiver);
    EXPECT_TRUE(result.ok) << result.errorText;
    // Calls arrive in document order, one for each text that is not empty, with key and context
    // repeated; a missing Context arrives as an empty string.
    EXPECT_EQ(receiver.calls, (std::vector<std::string>{
                                  "language de|Deutsch",
                                  "language jp|\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E",
                                  "string Save\nAll\\x|menu|us|Save all",
                                  "string Save\nAll\\x|menu|de|Alles\tsichern",
                                  "string Open||de|\xC3\x96\x66\x66nen",
                              }));

    // Without addLanguages the two language lines of the five calls above drop out and three
    // remain.
    RecordingReceiver withoutLanguages;
    EXPECT_TRUE(parse(data, &withoutLanguages, false).ok);
    EXPECT_EQ(withoutLanguages.calls.size(), 3u);
    EXPECT_TRUE(parse(data, nullptr).ok) << "without receiver the data is only checked";
}

// A misplaced element ends the read with an error, but nothing is taken back: in the last case the
// text before the stray language element has already reached the receiver. A receiver that needs
// all or nothing must see to that itself.
TEST(TranslationXml, MisplacedElementsFailTheParse)
{
    struct Case
    {
        const char* what;
        std::string body;
        std::vector<std::string> calls;
    };
    const Case cases[] = {
        {"language outside a language table", "<Root><language key=\"de\">Deutsch</language></Root>", {}},
        {"String outside a string table", "<Root><String Key=\"a\"><de>b</de></String></Root>", {}},
        {"language without key", "<LanguageTable><language>Deutsch</language></LanguageTable>", {}},
        {"element other than language inside a language entry",
         "<LanguageTable><language key=\"de\">D<b/></language></LanguageTable>",
         {}},
        {"what came before the error stays with the receiver",
         "<Root><StringTable><String Key=\"a\"><de>b</de></String></StringTable>"
         "<language key=\"de\">Deutsch</language></Root>",
         {"string a||de|b"}},
    };
    for (const Case& c : cases)
    {
        RecordingReceiver receiver;
        const Parsed result = parse(kXmlHead + c.body, &receiver);
        EXPECT_FALSE(result.ok) << c.what;
        // rfind() from position 0 can match only at the start, so this asks for the prefix.
        EXPECT_EQ(result.errorText.rfind("Xml Error: ", 0), 0u) << c.what << ": " << result.errorText;
        EXPECT_GT(result.line, 0) << c.what;
        EXPECT_EQ(receiver.calls, c.calls) << c.what;
    }
}

TEST(TranslationXml, ReceiverCanStopTheRead)
{
    const std::string data = kXmlHead + "<StringTable><String Key=\"a\"><us>A</us><de>B</de></String>"
                                        "<String Key=\"c\"><de>D</de></String></StringTable>";
    RecordingReceiver receiver;
    // The answer to the second call is the stop, so the third text, D, is not handed on and the
    // read counts as failed.
    receiver.stopAt = 2;
    EXPECT_FALSE(parse(data, &receiver).ok);
    EXPECT_EQ(receiver.calls.size(), 2u);
}

//------------------------------------------------------------------------------
// Older format

TEST(TranslationOlderFormat, ReadsTablesWithEscapesAndCodePages)
{
    // The code page depends on where the bytes stand: FC DF under de comes out as C3 BC C3 9F, 82
    // A0 under jp as E3 81 82, and 8E in the key as C3 A9. In the de text \< gives < and the
    // unknown \q keeps its backslash, but the jp text keeps \n as two characters. Leading blanks
    // survive; empty or self-closed entries give no call.
    const std::string data = "<?xml version=\"1.0\"?>\r\n"
                             "<!-- languages first -->\n"
                             "<Translation>\n"
                             "<LanguageTable>\n"
                             "  <language key=\"de\">Deutsch</language>\n"
                             "  <language key=\"jp\">Nihongo</language>\n"
                             "  <language key=\"de\"/>\n"
                             "</LanguageTable>\n"
                             "<StringTable>\n"
                             "  <String Key=\"Say \\\"hi\\\"\\n\">\n"
                             "    <us>  Say hi</us>\n"
                             "    <de>Gr\xFC\xDF \\<\\\\\\q\\t</de>\n"
                             "    <jp>\x82\xA0\\n</jp>\n"
                             "    <fr></fr>\n"
                             "    <it/>\n"
                             "  </String>\n"
                             "  <String Key=\"caf\x8E\"><de>x</de></String>\n"
                             "</StringTable>\n"
                             "</Translation>\n";
    RecordingReceiver receiver;
    receiver.answer = ITranslationReceiver::kNotTaken; // answers other than stop change nothing
    // Built directly instead of through parse(), because the counts below are read from the
    // scanner itself.
    TranslationParserOld scanner(&receiver, true, data.data(), static_cast<int32>(data.size()));
    ASSERT_TRUE(scanner.parse()) << String(scanner.getErrorMessage()).text8();
    EXPECT_EQ(receiver.calls, (std::vector<std::string>{
                                  "language de|Deutsch",
                                  "language jp|Nihongo",
                                  "string Say \"hi\"\n||us|  Say hi",
                                  "string Say \"hi\"\n||de|Gr\xC3\xBC\xC3\x9F <\\\\q\t",
                                  "string Say \"hi\"\n||jp|\xE3\x81\x82\\n",
                                  "string caf\xC3\xA9||de|x",
                              }));
    // Two String elements make two keys, however many languages they carry. Nothing counts as
    // accepted, since the receiver answered kNotTaken throughout. The line is the number of line
    // ends passed, 19 here, with the CR LF counted once.
    EXPECT_EQ(scanner.getKeyCount(), 2);
    EXPECT_EQ(scanner.getAcceptedCount(), 0);
    EXPECT_EQ(scanner.getLine(), 19);
}

TEST(TranslationOlderFormat, ErrorsNameTheirCause)
{
    const std::string longName(TranslationParserOld::kMaxNameLength + 1, 'a');
    const std::string longMarkup(TranslationParserOld::kMaxSkippedMarkupLength + 1, 'x');
    struct Case
    {
        std::string data;
        const char* error;
    };
    // None of these has a byte order mark or names an encoding, so they go to the older scanner.
    // Attribute names are compared by case: language takes key, String takes Key. An end tag
    // without an open element and one for the wrong element give the same message.
    const Case cases[] = {
        {"<Translation a=\"b\">", "This tag doesn't support attributes (or unknown tag)!"},
        {"<Foo/>", "This tag is not supported in that context!"},
        {"<LanguageTable><language>x</language>", "The language tag requires a single key/value pair!"},
        {"<LanguageTable><language code=\"de\">", "This tag doesnt support this attribute name!"},
        {"<StringTable><String Key=\"a\"><String Key=\"b\">", "The string key is already set!"},
        {"<StringTable><String>", "The string tag requires a single 'key' attribute with value!"},
        {"<StringTable><String key=\"a\">", "The string tag doesn't support this attribute name!"},
        {"<StringTable><de>", "You must set the string key first!"},
        {"<StringTable><String Key=\"a\"><de x=\"1\">",
         "Attribute/value pairs are not supported in that context!"},
        {"<StringTable><String Key=\"a\"><de><fr>", "You haven't finished the previous translation!"},
        {"<LanguageTable>Deutsch", "The language code is not set! Can't read a language name yet!"},
        {"<StringTable>text", "The key is not set!"},
        {"<StringTable><String Key=\"a\">text", "The language is not set!"},
        {"hello", "The context is not valid for raw text yet!"},
        {"<!DOCTYPE x>", "Non supported '<!' tag"},
        {"<!-- open", "Non closed comment"},
        {"<!--" + longMarkup + "-->", "Too int32 comment"},
        {"<? open", "Non closed processing instruction ( '<? ... ?>')"},
        {"<?" + longMarkup + "?>", "Too int32 processing instruction"},
        {"<Translation></StringTable>", "Non expected end tag"},
        {"</Translation>", "Non expected end tag"},
        {"<T a=\"1\" b=\"2\" c=\"3\" d=\"4\" e=\"5\" f=\"6\" g=\"7\" h=\"8\" i=\"9\">",
         "Too many attribute/value pairs"},
        {"<Translation a>", "Attribute field not valid"},
        {"<Translation a=b>", "Attribute field not valid"},
        {"<Translation a=\"open", "Attribute value invalid (or too int32)"},
        {"<-x>", "Name is not legal"},
        {"<" + longName + ">", "Name too int32"},
    };
    for (const Case& c : cases)
    {
        const Parsed result = parse(c.data, nullptr);
        EXPECT_FALSE(result.ok) << c.data.substr(0, 60);
        // A blank line separates the message from the excerpt, which is left out of the
        // comparison.
        EXPECT_EQ(result.errorText.substr(0, result.errorText.find("\n\n")), c.error) << c.data.substr(0, 60);
    }
    // Longest name and value that still pass.
    const std::string value(TranslationParserOld::kMaxAttributeValueLength, 'v');
    EXPECT_TRUE(parse("<StringTable><String Key=\"" + value + "\"/></StringTable>", nullptr).ok);
    EXPECT_FALSE(parse("<StringTable><String Key=\"" + value + "v\"/></StringTable>", nullptr).ok);
    const std::string longestName(TranslationParserOld::kMaxNameLength, 'a');
    // The longest name gets past the length check and fails at the next one, for an unknown tag;
    // 42 is the length of that message.
    EXPECT_EQ(parse("<" + longestName + "/>", nullptr).errorText.substr(0, 42),
              "This tag is not supported in that context!");
}

// Input that simply ends, inside a tag or inside an open element, fails without a message, so
// callers must go by the returned value and not by the text.
TEST(TranslationOlderFormat, InputEndingInsideAnElementFailsWithoutText)
{
    for (const char* data : {"<Translation><StringTable>", "<StringTable><String Key=\"a\"><de>text",
                             "<Translation", "<Translation a=\"b\""})
    {
        const Parsed result = parse(data, nullptr);
        EXPECT_FALSE(result.ok) << data;
        EXPECT_EQ(result.errorText, "") << data;
    }
}

TEST(TranslationOlderFormat, ErrorMessageShowsAnExcerptAndWhatFollows)
{
    // The error is raised at the end of the offending tag, so the marker stands right behind it,
    // and the rest of the input is short enough to follow whole.
    const std::string before = "<Translation>\n<StringTable>\n<String Key=\"a\" Context=\"b\">";
    const std::string after = "\n<de>x</de>\n</String>\n</StringTable>\n</Translation>\n";
    const Parsed result = parse(before + after, nullptr);
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.errorText, "The string tag requires a single 'key' attribute with value!\n\n" + before +
                                    "  <====== HERE ======  " + after);
    // Lines count from 0: two line ends lie before the tag on the third line.
    EXPECT_EQ(result.line, 2);
}

TEST(TranslationOlderFormat, ExcerptReachesBackByWholeLinesAndAtMost300Bytes)
{
    // Short lines: the excerpt goes back until it holds 30 bytes or the input starts.
    const std::string shortLines = "<Translation>\n\n\n\n\n<Bad/>";
    // Up to the marker the input has only 13 + 5 + 6 = 24 bytes, so it is shown from its start.
    EXPECT_EQ(parse(shortLines, nullptr).errorText,
              "This tag is not supported in that context!\n\n" + shortLines + "  <====== HERE ======  ");

    // Two lines back are enough when they hold 30 bytes.
    const std::string lines =
        "<Translation>\n<!-- a comment line -->\n" + std::string(40, ' ') + "\n\n<Bad/>";
    // From the line of blanks on there are 40 + 2 + 6 = 48 bytes, enough to leave out the comment
    // line and what precedes it.
    EXPECT_EQ(parse(lines, nullptr).errorText, "This tag is not supported in that context!\n\n" +
                                                   std::string(40, ' ') +
                                                   "\n\n<Bad/>  <====== HERE ======  ");

    // One long line: 300 bytes before the position, 200 after it.
    const std::string longLine = "<Translation>" + std::string(400, ' ') + "<Bad/>" + std::string(250, 'x');
    // The 300 bytes before the marker include the 6 of the Bad tag, which leaves 294 of the 400
    // blanks; of the 250 bytes behind it 200 are shown.
    EXPECT_EQ(parse(longLine, nullptr).errorText,
              "This tag is not supported in that context!\n\n" + std::string(294, ' ') +
                  "<Bad/>  <====== HERE ======  " + std::string(200, 'x'));
}

// A stop asked for by the receiver fails the read but leaves no text, just like input that ends
// early.
TEST(TranslationOlderFormat, ReceiverCanStopTheReadWithoutText)
{
    const std::string data = "<StringTable><String Key=\"a\"><de>1</de><fr>2</fr></String></StringTable>";
    RecordingReceiver receiver;
    receiver.stopAt = 1;
    const Parsed result = parse(data, &receiver);
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.errorText, "");
    EXPECT_EQ(receiver.calls.size(), 1u);
}

// The dialog installs itself in its constructor, so it must be alive during the calls. A failed
// parse shows one message, and only when report is set; a good one shows none.
TEST(TranslationData, ReportShowsTheErrorTextThroughTheDialog)
{
    RecordingDialog dialog;
    EXPECT_FALSE(parse("<Foo/>", nullptr, true, false).ok);
    EXPECT_TRUE(dialog.messages.empty());
    EXPECT_FALSE(parse("<Foo/>", nullptr, true, true).ok);
    ASSERT_EQ(dialog.messages.size(), 1u);
    EXPECT_EQ(dialog.messages[0],
              u"This tag is not supported in that context!\n\n<Foo/>  <====== HERE ======  ");
    EXPECT_TRUE(parse("<Translation/>", nullptr, true, true).ok);
    EXPECT_EQ(dialog.messages.size(), 1u);
}

// Raw text is refused where it begins, so the marker stands before the whole input. The percent
// signs must come through literally; used as a printf format, they would ask for arguments that do
// not exist.
TEST(TranslationData, InputNeverActsAsAFormat)
{
    const Parsed result = parse("%s%n%s<Foo/>", nullptr);
    EXPECT_EQ(result.errorText,
              "The context is not valid for raw text yet!\n\n  <====== HERE ======  %s%n%s<Foo/>");
}

//------------------------------------------------------------------------------
// Checker

TEST(TranslationChecker, ComparesTheLetterAfterEachPercentSign)
{
    struct Case
    {
        const char16* key;
        const char16* text;
        bool agrees;
    };
    // The key sets what is expected, and order matters: s then d disagrees with d then s. Digits
    // between the percent sign and the letter are passed over, so %02d equals %2d. "=" agrees with
    // a key that has placeholders, and a key without them accepts even a text with one.
    const Case cases[] = {
        {u"%d files", u"%d Dateien", true}, {u"%02d:%02d", u"%2d:%2d", true}, {u"%s %d", u"%d %s", false},
        {u"%d", u"keine Zahl", false},      {u"100%", u"100 %", true},        {u"%d of %d", u"=", true},
        {u"%d%%", u"%d %%", true},          {u"no placeholder", u"%d", true},
    };
    for (const Case& c : cases)
    {
        TranslationChecker checker;
        const int32 answer = checker.addString(c.key, "de", c.text);
        // A mismatch answers kStopReading, so a parser feeding the checker halts at the first one.
        EXPECT_EQ(answer, c.agrees ? ITranslationReceiver::kAccepted : ITranslationReceiver::kStopReading)
            << Testing::utf8(c.key) << " / " << Testing::utf8(c.text);
        EXPECT_EQ(checker.hasMismatch(), !c.agrees);
    }
}

TEST(TranslationChecker, MismatchNamesTheParsersLine)
{
    String message;
    int32 line = -1;
    const std::string agreeing = "<StringTable><String Key=\"%d files\"><de>%d Dateien</de></String>"
                                 "<String Key=\"%02d\"><de>%2d</de></String></StringTable>";
    EXPECT_TRUE(TranslationChecker::checkTranslation(agreeing.data(), static_cast<int32>(agreeing.size()),
                                                     message, line));

    // Each of CR LF, LF CR and CR ends one line.
    const std::string older = "<Translation>\r\n<StringTable>\n\r<String Key=\"%s %d\">\r"
                              "<de>%d %s</de></String></StringTable></Translation>";
    EXPECT_FALSE(
        TranslationChecker::checkTranslation(older.data(), static_cast<int32>(older.size()), message, line));
    // The de text stands after three line ends, and since lines count from 0 the answer is 3.
    EXPECT_EQ(line, 3);
    EXPECT_STREQ(message.text8(), "printf mismatch at line 3");

    const std::string xml = kXmlHead + "<T>\n<StringTable>\n<String Key=\"%s %d\">\n"
                                       "<de>%d %s</de>\n</String>\n</StringTable>\n</T>\n";
    EXPECT_FALSE(
        TranslationChecker::checkTranslation(xml.data(), static_cast<int32>(xml.size()), message, line));
    // For XML the exact line is left open; it must be positive and the same in the message.
    EXPECT_GT(line, 0);
    EXPECT_EQ(std::string(message.text8()), "printf mismatch at line " + std::to_string(line));

    const std::string broken = "<Foo/>";
    EXPECT_FALSE(TranslationChecker::checkTranslation(broken.data(), static_cast<int32>(broken.size()),
                                                      message, line));
    // Data that does not parse gives the parser's own message instead of a mismatch.
    EXPECT_EQ(std::string(message.text8()).substr(0, 42), "This tag is not supported in that context!");
}

// Each call of instance() clears the flag, so the second one here answers false although the pair
// before it disagrees. Read the flag of a check without calling instance() again.
TEST(TranslationChecker, InstanceClearsItsFlagOnEveryCall)
{
    TranslationChecker::instance().addString(u"%s", "de", u"%d");
    EXPECT_TRUE(TranslationChecker::instance().hasMismatch() == false);
}

} // namespace
} // namespace Quelmarsh
