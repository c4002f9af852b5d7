/*
 * Tests how a Translator takes in texts and answers lookups by context and key, and what builds on
 * it: class entries, resources, pseudo forms, TranslatedString and context keys. The fixture makes
 * its translator the global one, because lookups answer bare keys while none is global. The usual
 * order is loadFile() to choose the language, then texts added directly or parsed, since texts
 * that arrive before a load stay unused. Expectations compare addresses where the key itself must
 * come back and text elsewhere.
 */
#include "base/classfactory.h"
#include "base/codepage.h"
#include "framework/services/contextkey.h"
#include "framework/services/pseudolocalization.h"
#include "framework/services/tests/translationtestsupport.h"
#include "framework/services/translatedstring.h"
#include "framework/services/translator.h"
#include "framework/streams/fmemorystream.h"

#include <gtest/gtest.h>

#include <string>

namespace Quelmarsh
{
namespace
{

using Testing::utf8;

using Testing::kXmlHead;

// The head declares UTF-8, so the data goes to the XML reader and not to the older scanner.
std::string stringTable(const std::string& strings)
{
    return kXmlHead + "<StringTable>" + strings + "</StringTable>";
}

// A fresh translator as the global one; the previous one, the code page and the
// pseudo switch come back afterwards.
class TranslatorTest : public ::testing::Test
{
protected:
    TranslatorTest() { forgetPseudoLocalizationSwitch(); }
    ~TranslatorTest() override
    {
        // Runs while the member translator still exists, so the global pointer moves back before
        // its target is destroyed.
        Translator::exchangeGlobal(previous);
        setDefaultEncoding(savedEncoding);
        forgetPseudoLocalizationSwitch();
    }

    bool parse(Translator& target, const std::string& data, bool addLanguages = true)
    {
        return target.parseBuffer(data.data(), static_cast<int32>(data.size()), addLanguages);
    }

    uint32 savedEncoding = getDefaultEncoding();
    Translator translator;
    // Must stay below translator, since members are initialised in the order declared. Where no
    // translator was global, the constructor has already taken the place and previous is this
    // translator's own address; its destructor then clears the pointer.
    Translator* previous = Translator::exchangeGlobal(&translator);
};

TEST_F(TranslatorTest, BeforeAnyLoadEveryLookupAnswersTheKeyItself)
{
    const char16* key = u"Save";
    // These compare addresses: the caller's own key pointer comes back, not a copy.
    EXPECT_EQ(translator.lookup(u"", key), key);
    EXPECT_EQ(translator.translate(key), key);
    EXPECT_EQ(translator.translate(nullptr), nullptr);
    EXPECT_EQ(translator.lookup(u"", nullptr), nullptr);

    // Texts that arrive before a load stay unused until then.
    translator.addString(key, translator.getCurrentLanguage(), u"Other");
    EXPECT_EQ(translator.lookup(u"", key), key);
}

TEST_F(TranslatorTest, CurrentLanguageTextsFillTheContextTableAndTheGlobalTexts)
{
    translator.loadFile("de", nullptr);
    // The context table takes only the current language, here de. The global texts take us and de
    // alike and keep what came last: the de text for Save, but the us text for Open, whose
    // elements stand in the other order. That is why Open reads differently in the two contexts
    // below.
    ASSERT_TRUE(
        parse(translator, stringTable("<String Key=\"Save\"><us>Store</us><de>Sichern</de></String>"
                                      "<String Key=\"Open\"><de>Oeffnen</de><us>Open up</us></String>")));
    EXPECT_TRUE(translator.hasTranslations());
    // A context without table reads the global texts.
    EXPECT_EQ(utf8(translator.lookup(u"", u"Save")), "Sichern");
    EXPECT_EQ(utf8(translator.lookup(u"elsewhere", u"Save")), "Sichern");
    EXPECT_EQ(utf8(translator.lookup(u"", u"Open")), "Oeffnen");
    EXPECT_EQ(utf8(translator.lookup(u"elsewhere", u"Open")), "Open up");
}

TEST_F(TranslatorTest, ReceiverRules)
{
    translator.loadFile("de", nullptr);
    // 0 means the text was taken, 1 that it was passed over. The menu context keeps its first
    // text, Sichern, while the global texts are overwritten by the later Speichern from dialog.
    EXPECT_EQ(translator.addStringInContext(u"Save", u"menu", "de", u"Sichern"), 0);
    EXPECT_EQ(translator.addStringInContext(u"Save", u"menu", "de", u"Speichern"), 1)
        << "the first text wins";
    EXPECT_EQ(translator.addStringInContext(u"Save", u"dialog", "de", u"Speichern"), 0);
    EXPECT_EQ(utf8(translator.lookup(u"menu", u"Save")), "Sichern");
    EXPECT_EQ(utf8(translator.lookup(u"", u"Save")), "Speichern") << "the global texts keep the last";

    const char16* key = u"Cancel";
    // For de, "=" means that the text is the same as the key.
    EXPECT_EQ(translator.addString(key, "de", u"="), 0);
    EXPECT_EQ(utf8(translator.lookup(u"", key)), "Cancel");

    EXPECT_EQ(translator.addString(u"Quit", "us", u"Quit"), 1) << "an English text equal to its key";
    EXPECT_EQ(translator.addString(u"Exit", "us", u"="), 0);
    EXPECT_EQ(utf8(translator.lookup(u"", u"Exit")), "=") << "\"=\" is literal for English";
    // Neither the current language nor English, so the text is dropped and a lookup gives the key.
    EXPECT_EQ(translator.addString(u"Close", "fr", u"Fermer"), 1);
    EXPECT_EQ(translator.lookup(u"", u"Close"), std::u16string_view(u"Close"));
    EXPECT_EQ(translator.addString(nullptr, "de", u"x"), 1);
}

TEST_F(TranslatorTest, TextsStayValidWhenALaterLoadReplacesThem)
{
    translator.loadFile("de", nullptr);
    translator.addString(u"Save", "de", u"Sichern");
    // The pointer is kept across the replacement: the new text is stored elsewhere and the old one
    // is left as it was, so code may hold on to a looked-up text.
    const char16* first = translator.lookup(u"elsewhere", u"Save");
    translator.addString(u"Save", "us", u"Store");
    EXPECT_EQ(utf8(translator.lookup(u"elsewhere", u"Save")), "Store");
    EXPECT_EQ(utf8(first), "Sichern");
}

TEST_F(TranslatorTest, TranslateIntoCutsToTheGivenSize)
{
    translator.loadFile("de", nullptr);
    translator.addString(u"Save", "de", u"Sichern");
    // The x marks show that a terminator is written. The size counts it: 1 leaves an empty string,
    // 3 gives Si, and Sichern needs 8.
    char16 buffer[16] = {u'x', u'x', u'x'};
    EXPECT_EQ(translator.translateInto(u"Save", buffer, 1), kResultOk);
    EXPECT_EQ(std::u16string(buffer), u"");
    EXPECT_EQ(translator.translateInto(u"Save", buffer, 3), kResultOk);
    EXPECT_EQ(std::u16string(buffer), u"Si");
    EXPECT_EQ(translator.translateInto(u"Save", buffer, 16), kResultOk);
    EXPECT_EQ(std::u16string(buffer), u"Sichern");
    EXPECT_EQ(translator.translateInto(nullptr, buffer, 16), kInvalidArgument);
    EXPECT_EQ(translator.translateInto(u"Save", nullptr, 16), kInvalidArgument);
    EXPECT_EQ(translator.translateInto(u"Save", buffer, 0), kInvalidArgument);
}

TEST_F(TranslatorTest, FindKeyLooksUpTheTextsBackwards)
{
    translator.loadFile("de", nullptr);
    translator.addStringInContext(u"Save", u"menu", "de", u"Sichern");
    translator.addString(u"Open", "us", u"Open up");
    EXPECT_EQ(utf8(translator.findKey(u"menu", u"Sichern")), "Save");
    EXPECT_EQ(utf8(translator.findKey(u"Open up")), "Open");
    EXPECT_EQ(translator.findKey(u"sichern"), nullptr) << "case-sensitive";
    EXPECT_EQ(translator.findKey(nullptr), nullptr);
}

TEST_F(TranslatorTest, LanguagesAreListedOnceByTheirFirstTwoCharacters)
{
    // The excluded it answers 1 and is not listed. deu answers 0 although it adds no entry, since
    // its first two characters are already there; de and fr remain.
    translator.setExcludedLanguages({"it"});
    EXPECT_EQ(translator.addLanguage("de", u"Deutsch"), 0);
    EXPECT_EQ(translator.addLanguage("deu", u"Deutsch lang"), 0);
    EXPECT_EQ(translator.addLanguage("it", u"Italiano"), 1);
    EXPECT_EQ(translator.addLanguage("fr", u"Fran\u00e7ais"), 0);
    ASSERT_EQ(translator.getLanguageCount(), 2);
    EXPECT_STREQ(translator.getLanguageCode(0), "de");
    // The literal is split because an a right after \xA7 would be read as another hex digit.
    EXPECT_EQ(utf8(translator.getLanguageName(1)), "Fran\xC3\xA7"
                                                   "ais");
    EXPECT_EQ(translator.getLanguageCode(2), nullptr);
    EXPECT_EQ(translator.getLanguageName(-1), nullptr);

    translator.loadFile("fr", nullptr);
    EXPECT_EQ(translator.getLanguageIndex(), 1);
    translator.loadFile("es", nullptr);
    // 0 is also the index of the first language, so it does not tell whether the current one is
    // listed.
    EXPECT_EQ(translator.getLanguageIndex(), 0) << "not listed";
}

TEST_F(TranslatorTest, PoolHoldsTextsLargerThanABlock)
{
    translator.loadFile("de", nullptr);
    // With its terminator this text is larger than kPoolBlockSize; the small one added after it
    // checks that the pool still serves ordinary sizes.
    const std::u16string big(Translator::kPoolBlockSize, u'g');
    translator.addString(u"Big", "de", big.c_str());
    translator.addString(u"Small", "de", u"klein");
    EXPECT_EQ(std::u16string(translator.lookup(u"", u"Big")), big);
    EXPECT_EQ(utf8(translator.lookup(u"", u"Small")), "klein");
}

TEST_F(TranslatorTest, ComponentFace)
{
    translator.loadFile("de", nullptr);
    char8 code[ITranslator::kLanguageCodeSize] = {};
    EXPECT_EQ(translator.getLanguage(code), kResultOk);
    EXPECT_STREQ(code, "de");
    EXPECT_EQ(translator.reserved(), ITranslator::kNotImplemented);

    const std::string data = stringTable("<String Key=\"Save\"><de>Sichern</de></String>");
    int32 out = 7;
    EXPECT_EQ(translator.parseTranslation(data.data(), static_cast<int32>(data.size()), &out), kResultOk);
    EXPECT_EQ(out, 0);
    EXPECT_EQ(utf8(translator.translate(u"Save")), "Sichern");

    void* object = nullptr;
    for (const FUID& id : {FUnknown::iid, ITranslator::iid, ITranslator2::iid})
    {
        EXPECT_EQ(translator.queryInterface(id, &object), kResultOk);
        EXPECT_EQ(object, static_cast<ITranslator2*>(&translator));
    }
    EXPECT_EQ(translator.queryInterface(IDependent::iid, &object), kNoInterface);
    EXPECT_EQ(object, nullptr);
    // Both answers are 1 even after three successful queryInterface() calls: references are not
    // counted here, and the owner decides how long the translator lives.
    EXPECT_EQ(translator.addRef(), 1u);
    EXPECT_EQ(translator.release(), 1u);
}

TEST_F(TranslatorTest, ClassEntriesHandOutTheGlobalTranslator)
{
    ClassFactory* factory = ClassFactory::instance();
    ASSERT_NE(factory, nullptr);
    // Nothing is created: by name or by interface id the factory answers the translator that is
    // global at that moment, and null when there is none.
    EXPECT_EQ(factory->createObject("Translator"),
              static_cast<FUnknown*>(static_cast<ITranslator2*>(&translator)));
    EXPECT_EQ(factory->createObject(&ITranslator2::iid),
              static_cast<FUnknown*>(static_cast<ITranslator2*>(&translator)));
    Translator::exchangeGlobal(nullptr);
    EXPECT_EQ(factory->createObject("Translator"), nullptr);
    Translator::exchangeGlobal(&translator);
}

TEST_F(TranslatorTest, LoadedDisabledTheTranslatorAnswersKeys)
{
    // The argument loads the translator disabled. isEnabled() and isDisabled() are then both true,
    // so isEnabled() alone does not mean that texts are translated.
    translator.load(true);
    EXPECT_TRUE(translator.isEnabled());
    EXPECT_TRUE(translator.isDisabled());
    EXPECT_FALSE(parse(translator, stringTable("<String Key=\"Save\"><us>Store</us></String>")));
    int32 out = 7;
    EXPECT_EQ(translator.parseTranslation("x", 1, &out), kResultFalse);
    EXPECT_EQ(translator.findKey(u"Store"), nullptr);
    EXPECT_EQ(utf8(translator.lookup(u"", u"Save")), "Save");
}

TEST_F(TranslatorTest, AnotherTranslatorDoesNotBecomeGlobal)
{
    // Made while the fixture's translator is global, so it does not take the place, nor does it
    // move up later when the place falls empty.
    Translator second;
    EXPECT_EQ(Translator::getGlobal(), &translator);
    Translator::exchangeGlobal(nullptr);
    {
        Translator first;
        EXPECT_EQ(Translator::getGlobal(), &first);
        Translator never(false);
        EXPECT_EQ(Translator::getGlobal(), &first);
    }
    EXPECT_EQ(Translator::getGlobal(), nullptr) << "its destructor clears the global pointer";
    // Without a global translator even an enabled one answers keys.
    second.loadFile("de", nullptr);
    second.addString(u"Save", "de", u"Sichern");
    EXPECT_EQ(utf8(second.lookup(u"", u"Save")), "Save");
}

//------------------------------------------------------------------------------
// Resources

class TranslationResources : public Resource::IManager, public Core::ITProvider<Resource::IManager>
{
public:
    // The initializer of saved runs before this body, so it holds the previous provider, which the
    // destructor puts back.
    TranslationResources() { Core::setProvider<Resource::IManager>(*this); }
    ~TranslationResources() override { Core::ProviderSlot<Resource::IManager>::provider.store(saved); }

    Resource::Found getResource(const Core::String& name, int32) override
    {
        requests.push_back(std::string(name));
        if (name != "texts.xml") return {};
        auto* stream = new FMemoryStream();
        stream->writeRaw(content.data(), static_cast<int32>(content.size()));
        // Writing leaves the position at the end; without the rewind a reader would find no data.
        stream->rewind();
        Resource::Found found;
        found.owner = owned(static_cast<FUnknown*>(static_cast<IBStream*>(stream)));
        found.resource = static_cast<IBStream*>(stream);
        return found;
    }
    Resource::IManager* component() override { return this; }

    std::string content;
    std::vector<std::string> requests;

private:
    Core::ITProvider<Resource::IManager>* saved = Core::ProviderSlot<Resource::IManager>::provider.load();
};

TEST_F(TranslatorTest, ResourcesAreReadOnceUnderTheirRememberedName)
{
    TranslationResources resources;
    resources.content = stringTable("<String Key=\"Save\"><de>Sichern</de></String>");
    translator.loadFile("de", nullptr);
    EXPECT_EQ(translator.loadTranslationResource(0, u"texts.xml", "texts"), kResultOk);
    EXPECT_EQ(translator.loadTranslationResource(0, u"texts.xml", "texts"), kResultOk);
    // The second call does not reach the manager. The missing resource below is asked for both
    // times, which makes 1 + 2 = 3 requests.
    EXPECT_EQ(resources.requests, std::vector<std::string>{"texts.xml"});
    EXPECT_EQ(utf8(translator.lookup(u"", u"Save")), "Sichern");

    EXPECT_EQ(translator.loadTranslationResource(0, u"missing.xml", "missing"), kResultFalse);
    EXPECT_EQ(translator.loadTranslationResource(0, u"missing.xml", "missing"), kResultFalse);
    EXPECT_EQ(resources.requests.size(), 3u) << "a failed resource is not remembered";
    EXPECT_EQ(translator.loadTranslationResource(0, nullptr, nullptr), kResultFalse);
}

//------------------------------------------------------------------------------
// Pseudo-localization

TEST(PseudoLocalization, LengthensAccentsAndFrames)
{
    struct Case
    {
        const char16* text;
        const char16* expected;
    };
    // Vowels get an accent. Both in Save are doubled, while one at the very start, as in OK, Edit
    // and a, stays single. A consonant at the end is doubled, so Edit becomes an accented E, d,
    // two accented i and two t.
    const Case cases[] = {
        {u"Save", u"[S\u00e0\u00e0v\u00e8\u00e8]"}, {u"OK", u"[\u00d2KK]"}, {u"a", u"[\u00e0]"}, {u"", u"[]"},
        {u"boat", u"[b\u00f2\u00f2\u00e0tt]"}, // the vowel after a doubled one is passed over
        {u"Edit", u"[\u00c8d\u00ec\u00ectt]"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(std::u16string(pseudoLocalize(c.text, u'[', u']')), c.expected) << utf8(c.text);
    EXPECT_EQ(std::u16string(pseudoLocalize(u"Up", u'<', u'>')), u"<\u00d9pp>");
    EXPECT_EQ(pseudoLocalize(nullptr, u'[', u']'), nullptr);
}

TEST(PseudoLocalization, LookupKeepsItsResultForTheProcess)
{
    const char16* save = pseudoLookup(u"Save");
    // This call must not disturb the earlier result, and a second lookup of Save must return the
    // same pointer, so callers can keep it.
    pseudoLocalize(u"Other", u'[', u']');
    EXPECT_EQ(std::u16string(save), u"[S\u00e0\u00e0v\u00e8\u00e8]");
    EXPECT_EQ(pseudoLookup(u"Save"), save);
}

TEST_F(TranslatorTest, PseudoLanguageStoresPseudoForms)
{
    translator.loadFile("xx", nullptr);
    ASSERT_TRUE(parse(translator, stringTable("<String Key=\"Open\"><us>Open up</us></String>"
                                              "<String Key=\"Save\"><de>Sichern</de></String>")));
    // Under xx the us text is stored in its pseudo form. Save has only a de text, which is not
    // used, so its key is transformed instead.
    EXPECT_EQ(std::u16string(translator.lookup(u"", u"Open")), pseudoLocalize(u"Open up", u'[', u']'));
    EXPECT_EQ(std::u16string(translator.lookup(u"", u"Save")), u"[S\u00e0\u00e0v\u00e8\u00e8]");
}

//------------------------------------------------------------------------------
// Literals and context keys

TEST_F(TranslatorTest, TranslatedStringAsksOnceAndKeepsTheAnswer)
{
    // The first get() settles the answer: asked before the load, this object gives its key from
    // then on, while one created after the load finds the translation.
    TranslatedString beforeLoad(u"Save", String("second"));
    EXPECT_EQ(beforeLoad.get(), beforeLoad.getKey());
    EXPECT_STREQ(String(beforeLoad.getSecondText()).text8(), "second");

    translator.loadFile("de", nullptr);
    translator.addString(u"Save", "de", u"Sichern");
    EXPECT_EQ(beforeLoad.get(), beforeLoad.getKey()) << "the first answer stays";
    const TranslatedString afterLoad(u"Save");
    EXPECT_EQ(utf8(afterLoad.get()), "Sichern");

    Translator::exchangeGlobal(nullptr);
    // Without a global translator the answer is an empty string, unlike lookup(), which gives the
    // key.
    const TranslatedString withoutTranslator(u"Save");
    EXPECT_EQ(std::u16string(withoutTranslator.get()), u"");
    Translator::exchangeGlobal(&translator);
}

TEST(ContextKey, PathBelowTheRootWithBackslashesAndWithoutExtension)
{
    // Depends on where this file lies: below the root the path becomes relative, elsewhere it
    // stays whole with its leading separator. Only a dot in the last part starts an extension, so
    // lib.v2 keeps its name and README loses nothing.
    EXPECT_EQ(utf8(makeContextKey(__FILE__).text16()), "framework\\services\\tests\\translator_test");
    EXPECT_EQ(utf8(makeContextKey("/elsewhere/lib.v2/notes.txt").text16()), "\\elsewhere\\lib.v2\\notes");
    EXPECT_EQ(utf8(makeContextKey("/elsewhere/lib.v2/README").text16()), "\\elsewhere\\lib.v2\\README");
    EXPECT_EQ(utf8(makeContextKey(nullptr).text16()), "");
}

} // namespace
} // namespace Quelmarsh
