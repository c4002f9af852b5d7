/*
 * Keeps the texts of the current language and answers lookups by key and context. Loading first
 * fixes the current language, then parses a file or resource with this object as receiver; the
 * parser calls back with languages and strings, and those for other languages are mostly turned
 * away at that point. Accepted texts are copied into a pool and the tables hold pointers into it,
 * so the pool must live as long as the tables. A lookup tries the context's table, then the texts
 * shared by all contexts, and falls back to the key.
 */
#include "framework/services/translator.h"

#include "base/codepage.h"
#include "base/metaclass.h"
#include "cm/cmbuffer.h"
#include "cm/cmstring.h"
#include "core/locatorbindings.h"
#include "framework/services/pseudolocalization.h"
#include "framework/services/translationdata.h"
#include "framework/services/translatorfiles.h"
#include "framework/streams/fmemorystream.h"
#include "framework/streams/ibstream.h"
#include "system/info/languages.h"
#include "system/info/preferredlanguage.h"

#include <algorithm>
#include <cstring>

namespace Quelmarsh
{

namespace
{

constexpr const char8* kTranslationResource = "translation.xml";
constexpr const char16* kTranslationFile = u"translation.xml";
constexpr const char16* kLanguageFile = u"lang.cfg";
constexpr std::string_view kEnglishCode = "us";
constexpr std::string_view kPseudoCode = "xx";
constexpr int32 kReadBlock = 65536;

Translator* globalTranslator = nullptr;

std::string_view viewOf(const char8* text)
{
    return text ? std::string_view(text) : std::string_view();
}

std::u16string_view viewOf(const char16* text)
{
    return text ? std::u16string_view(text) : std::u16string_view();
}

// The whole content of a stream; a memory stream's block is read in place.
bool readWhole(IBStream* stream, std::string& bytes, const void*& data, int32& size)
{
    if (auto* memory = castToObject<FMemoryStream>(stream))
    {
        // The size is handed on as an int32, so larger content is refused here instead of being
        // cut by the cast.
        if (memory->getSize() > INT32_MAX) return false;
        data = memory->getData();
        size = static_cast<int32>(memory->getSize());
        return true;
    }
    for (;;)
    {
        // Grows by a block, reads into the new part and cuts back to what arrived. With full
        // reads, 70000 bytes grow the buffer to 65536, then to 131072 and back to 70000; the next
        // read brings nothing and ends the loop.
        const size_t have = bytes.size();
        bytes.resize(have + kReadBlock);
        int32 count = 0;
        if (stream->read(bytes.data() + have, kReadBlock, &count) != kResultOk || count < 0) count = 0;
        bytes.resize(have + static_cast<size_t>(std::min(count, kReadBlock)));
        if (count <= 0) break;
        if (bytes.size() > INT32_MAX) return false;
    }
    data = bytes.data();
    size = static_cast<int32>(bytes.size());
    return true;
}

// The class entries of the global translator hand out its interface.
FUnknown* globalTranslatorInterface()
{
    Translator* global = Translator::getGlobal();
    return global ? static_cast<ITranslator2*>(global) : nullptr;
}

const FUID kTranslatorClassId{0x2CEBB08F, 0xD9194159, 0x97A34702, 0x069AFF7E};
MetaClass translatorClass("Translator", &globalTranslatorInterface, &kTranslatorClassId);
MetaClass translatorInterfaceClass(nullptr, &globalTranslatorInterface, &ITranslator2::iid);

// The process's translator, made at start-up.
Translator startupTranslator;

} // namespace

Translator::Translator(bool mayBecomeGlobal)
{
    // Ownership is set before anything is added: the pool's blocks and the remembered names are
    // made with new and released by their containers.
    stringPool.setOwnership(CmContainer::kOwned);
    loadedResources.setOwnership(CmContainer::kOwned);
    contextTables.reserve(kContextBuckets);
    setCurrentLanguage(System::languageCode(System::getPreferredLanguage()));
    // The first translator that may become global takes the place; later ones leave it alone and
    // need exchangeGlobal.
    if (mayBecomeGlobal && !globalTranslator) globalTranslator = this;
}

Translator::~Translator()
{
    // Another translator may have been put in place meanwhile, so only the own entry is cleared.
    if (globalTranslator == this) globalTranslator = nullptr;
}

Translator* Translator::getGlobal()
{
    return globalTranslator;
}

// Hands back the former translator and deletes nothing, so a caller can put it back later.
Translator* Translator::exchangeGlobal(Translator* translator)
{
    return std::exchange(globalTranslator, translator);
}

void Translator::setCurrentLanguage(std::string_view code)
{
    // Codes are short; bounding them keeps getLanguage's copy inside its buffer.
    currentLanguage.assign(code.substr(0, ITranslator::kLanguageCodeSize - 1));
}

//------------------------------------------------------------------------------
// Loading

void Translator::load(bool disable)
{
    enabled = true;
    // Disabling makes parse refuse input and lookup answer with the key. The return below also
    // leaves the system language and default encoding as they were.
    disabled = disable;
    if (disabled) return;

    std::string chosen;
    // The saved choice overrides the language set by the constructor. It has to be known before
    // the file is read, because addStringInContext decides by currentLanguage which texts to keep.
    // Only the first two bytes count, so a line break after the code does no harm.
    if (TranslatorFiles::readPreferencesFile(kLanguageFile, chosen) && chosen.size() >= 2)
        setCurrentLanguage(std::string_view(chosen).substr(0, 2));

    readTranslationFile();
    if (isPseudoLocalizationEnabled()) addLanguage(kPseudoCode.data(), u"Pseudolocalization");

    const bool listed =
        std::any_of(languages.begin(), languages.end(),
                    [this](const auto& language) { return currentLanguage == language.first; });
    // This check must follow the parse, which fills the list. If the language is "fr" but only
    // "de" and "us" are listed, the "fr" tables are dropped and the language becomes "us". With no
    // context tables left, lookup answers with the keys.
    if (!listed && !currentLanguage.empty())
    {
        contextTables.clear();
        setCurrentLanguage(kEnglishCode);
    }
    settleSystemLanguage();
}

bool Translator::loadLanguage(const char8* code)
{
    enabled = true;
    setCurrentLanguage(viewOf(code));
    readTranslationFile();
    return hasTranslations();
}

// The language is set even when the path is null or the file can't be read; the result tells only
// whether the file was parsed.
bool Translator::loadFile(const char8* code, FPath* path)
{
    enabled = true;
    setCurrentLanguage(viewOf(code));
    if (!path) return false;
    std::string bytes;
    if (!TranslatorFiles::readFile(path, bytes)) return false;
    return parse(bytes.data(), static_cast<int32>(bytes.size()), true, true);
}

bool Translator::parseBuffer(const void* data, int32 size, bool addLanguages)
{
    return parse(data, size, addLanguages, true);
}

bool Translator::parse(const void* data, int32 size, bool addLanguages, bool report)
{
    if (disabled) return false;
    TranslationParseRequest request;
    // The parser reports back to this object, so addLanguage and addStringInContext run while the
    // parse is under way.
    request.receiver = this;
    request.data = data;
    request.size = size;
    request.addLanguages = addLanguages;
    return parseTranslationData(request, report);
}

void Translator::readTranslationFile()
{
    std::string bytes;
    // The file in the contents folder comes before the built-in resource. The resource is used
    // when the file is missing, empty, larger than an int32 can count or fails to parse.
    if (TranslatorFiles::readContentsFile(kTranslationFile, bytes) && !bytes.empty() &&
        bytes.size() <= INT32_MAX && parse(bytes.data(), static_cast<int32>(bytes.size()), true, true))
        return;
    parseResource(kTranslationResource, 0, true);
}

bool Translator::parseResource(const char8* name, int32 flags, bool addLanguages)
{
    const Resource::Found found = Core::getComponent<Resource::IManager>().getResource(name, flags);
    IPtr<IBStream> stream = owned(queryInterfaceOf<IBStream>(found.owner));
    if (!stream) return false;
    // Must outlive the parse: data points into it unless the stream is a memory stream, whose own
    // block the stream reference keeps alive.
    std::string bytes;
    const void* data = nullptr;
    int32 size = 0;
    return readWhole(stream, bytes, data, size) && parse(data, size, addLanguages, true);
}

void Translator::settleSystemLanguage()
{
    // The preferred language is set first, because the choice of encoding on the next line reads
    // it back.
    System::setPreferredLanguage(System::findLanguageByCode(currentLanguage));
    setDefaultEncoding(System::getPreferredLanguage() == System::kJapanese ? kCFStringEncodingShiftJIS_X0213
                                                                           : kCFStringEncodingMacRoman);
}

//------------------------------------------------------------------------------
// Languages

void Translator::selectLanguage(int32 index)
{
    if (disabled || index < 0 || index >= getLanguageCount()) return;
    const std::string_view code = languages[static_cast<size_t>(index)].first;
    if (code == currentLanguage) return;
    // The running translator keeps its language and tables; the choice is stored for the next
    // load, which reads this file. Until then getLanguageIndex still reports the old language.
    TranslatorFiles::writePreferencesFile(kLanguageFile, code.substr(0, 2));
    System::setPreferredLanguage(System::findLanguageByCode(code));
}

int32 Translator::getLanguageIndex() const
{
    for (size_t index = 0; index < languages.size(); ++index)
        if (currentLanguage == languages[index].first) return static_cast<int32>(index);
    // Also the answer for an unlisted language or an empty list, so callers must not take 0 as
    // proof of a match.
    return 0;
}

const char16* Translator::getLanguageName(int32 index) const
{
    return index >= 0 && index < getLanguageCount() ? languages[static_cast<size_t>(index)].second : nullptr;
}

const char8* Translator::getLanguageCode(int32 index) const
{
    return index >= 0 && index < getLanguageCount() ? languages[static_cast<size_t>(index)].first : nullptr;
}

//------------------------------------------------------------------------------
// Receiving

int32 Translator::addLanguage(const char8* code, const char16* name)
{
    const std::string_view codeText = viewOf(code);
    if (std::find(excludedLanguages.begin(), excludedLanguages.end(), codeText) != excludedLanguages.end())
        return kNotTaken;
    // Codes are compared by their first two bytes: after "de", a code "de-AT" adds no second
    // entry. It is still answered with kAccepted, and the first name stays. The exclusion test
    // above compares the whole code.
    const bool listed = std::any_of(languages.begin(), languages.end(),
                                    [codeText](const auto& language)
                                    { return std::strncmp(language.first, codeText.data(), 2) == 0; });
    if (!listed) languages.emplace_back(keep(codeText), keep(viewOf(name)));
    return kAccepted;
}

int32 Translator::addString(const char16* key, const char8* language, const char16* text)
{
    return addStringInContext(key, u"", language, text);
}

int32 Translator::addStringInContext(const char16* key, const char16* context, const char8* language,
                                     const char16* text)
{
    if (!key || !language) return kNotTaken;
    const std::u16string contextText(viewOf(context));
    const std::u16string_view textView = viewOf(text);
    if (currentLanguage == kPseudoCode)
    {
        // Pseudo text is made from the English text when this call brings it, and from the key for
        // other languages. It goes into the context's table only, not into globalTexts.
        const char16* source = language == kEnglishCode ? textView.data() : key;
        storeInContext(contextText, key, keep(viewOf(pseudoLocalize(source ? source : u"", u'[', u']'))),
                       true);
        return kAccepted;
    }
    if (currentLanguage == language)
    {
        auto table = contextTables.find(contextText);
        // Checked before keep, so a repeated key takes no room in the pool.
        if (table != contextTables.end() && table->second.count(key)) return kNotTaken; // the first text wins
        // A text of "=" means the same as the key: "Save" with "=" is stored as "Save".
        const char16* kept = keep(textView == u"=" ? viewOf(key) : textView);
        storeInContext(contextText, key, kept, false);
        // The same pooled text also serves contexts that lack the key. With "Open" given first in
        // context "File" and then in "Door", each table keeps its own text, while globalTexts
        // holds the one from "Door".
        globalTexts.insert_or_assign(key, kept);
        return kAccepted;
    }
    if (std::string_view(language) == kEnglishCode)
    {
        // Reached only when the current language is not English. A text equal to its key needs no
        // entry, since lookup falls back to the key anyway.
        if (textView == viewOf(key)) return kNotTaken;
        globalTexts.insert_or_assign(key, keep(textView));
        return kAccepted;
    }
    return kNotTaken;
}

void Translator::storeInContext(const std::u16string& context, const char16* key, const char16* text,
                                bool replace)
{
    // Creates the context's table on first use. Without replace, emplace leaves an existing entry
    // as it is.
    Table& table = contextTables[context];
    if (replace)
        table.insert_or_assign(key, text);
    else
        table.emplace(key, text);
}

//------------------------------------------------------------------------------
// Looking up

const char16* Translator::lookup(const char16* context, const char16* key)
{
    if (!key) return nullptr;
    // Keys come back unchanged until a load call has set enabled, and also while no global
    // translator is set, even if this object has texts.
    if (!globalTranslator || !enabled) return key;
    if (!disabled && !contextTables.empty())
    {
        const char16* found = findText(context, key);
        // An empty text counts as missing, so a blank translation shows the key and not an empty
        // label.
        if (found && *found) return found;
        if (isPseudoModeActive()) return pseudoLookup(key);
    }
    return key;
}

const char16* Translator::findText(const char16* context, const char16* key) const
{
    if (!key) return nullptr;
    // A null context is looked up as the empty one. The key's entry in the context's own table
    // goes before the shared text.
    const auto table = contextTables.find(std::u16string(viewOf(context)));
    if (table != contextTables.end())
    {
        const auto entry = table->second.find(key);
        if (entry != table->second.end()) return entry->second;
    }
    const auto entry = globalTexts.find(key);
    return entry != globalTexts.end() ? entry->second : nullptr;
}

// The reverse of findText: it walks all values, first of the context and then of globalTexts, so
// its cost grows with the tables. If several keys share a text, the first one met is returned. The
// pointer belongs to the table entry and holds only while that entry exists.
const char16* Translator::findKey(const char16* context, const char16* text)
{
    if (!text || disabled) return nullptr;
    const std::u16string_view wanted(text);
    for (const Table* table : {&contextTables[std::u16string(viewOf(context))], &globalTexts})
        for (const auto& [key, value] : *table)
            if (wanted == value) return key.c_str();
    return nullptr;
}

//------------------------------------------------------------------------------
// The string pool

const void* Translator::keepBytes(const void* bytes, uint32 length, uint32 alignment)
{
    auto* block = static_cast<CmBuffer*>(stringPool.getTail() ? stringPool.getTail()->element : nullptr);
    // Rounds the fill size up to the next multiple of the alignment: with 5 bytes used and an
    // alignment of 2, (5 + 1) / 2 * 2 gives 6, so a UTF-16 text after an 8-bit one starts on an
    // even offset.
    uint32 offset = block ? (block->getFillSize() + alignment - 1) / alignment * alignment : 0;
    // Only the last block is tried; whatever is left in it stays unused once a new one is added. A
    // text longer than kPoolBlockSize gets a block of exactly its own length.
    if (!block || offset + length > block->getSize())
    {
        block = new CmBuffer(std::max(kPoolBlockSize, length));
        stringPool.addLast(block);
        offset = 0;
    }
    // Blocks never grow, so what they hold never moves.
    std::memcpy(block->bytes() + offset, bytes, length);
    block->setFillSize(offset + length);
    return block->bytes() + offset;
}

const char16* Translator::keep(std::u16string_view text)
{
    // A view need not end in a zero, so a terminated copy is made first. The length passed on
    // counts the terminator, which lets callers use the pooled pointer as a plain C string.
    const std::u16string terminated(text);
    return static_cast<const char16*>(keepBytes(
        terminated.c_str(), static_cast<uint32>((terminated.size() + 1) * sizeof(char16)), alignof(char16)));
}

const char8* Translator::keep(std::string_view text)
{
    const std::string terminated(text);
    return static_cast<const char8*>(
        keepBytes(terminated.c_str(), static_cast<uint32>(terminated.size() + 1), 1));
}

//------------------------------------------------------------------------------
// The component interface

tresult Translator::queryInterface(const FUID& interfaceId, void** object)
{
    if (interfaceId == FUnknown::iid || interfaceId == ITranslator::iid || interfaceId == ITranslator2::iid)
    {
        *object = static_cast<ITranslator2*>(this);
        return kResultOk;
    }
    *object = nullptr;
    return kNoInterface;
}

tresult Translator::parseTranslation(const void* data, int32 size, int32* out)
{
    if (out) *out = 0;
    // Languages named in the data are not added to the list; only its strings are taken.
    return parse(data, size, false, true) ? kResultOk : kResultFalse;
}

tresult Translator::getLanguage(char8* destination)
{
    // Copies the terminator too, so the destination needs room for up to kLanguageCodeSize bytes.
    if (destination) std::memcpy(destination, currentLanguage.c_str(), currentLanguage.size() + 1);
    return kResultOk;
}

tresult Translator::translateInto(const char16* key, char16* destination, int32 size)
{
    if (!key || !destination || size <= 0) return kInvalidArgument;
    const std::u16string_view text = viewOf(lookup(u"", key));
    // One unit is reserved for the terminator: a size of 5 turns "Sichern" into "Sich", and a size
    // of 1 gives an empty text.
    const size_t count = std::min(text.size(), static_cast<size_t>(size - 1));
    std::copy_n(text.data(), count, destination);
    destination[count] = u'\0';
    return kResultOk;
}

const char16* Translator::translate(const char16* key)
{
    return key ? lookup(u"", key) : nullptr;
}

tresult Translator::loadTranslationResource(int32 flags, const char16* name, const char8* rememberName)
{
    // A name already remembered means the resource was loaded, so the call succeeds without
    // parsing again. Without rememberName each call parses.
    if (rememberName)
    {
        const CmString remembered(rememberName);
        if (loadedResources.containsEqual(&remembered)) return kResultOk;
    }
    if (!name) return kResultFalse;
    String utf8Name(name);
    if (!utf8Name.toMultiByte(kCP_Utf8) || !parseResource(utf8Name.text8(), flags, false))
        return kResultFalse;
    // Remembered only after a successful parse, so a failed load can be tried again. The list owns
    // the new string.
    if (rememberName) loadedResources.addLast(new CmString(rememberName));
    return kResultOk;
}

} // namespace Quelmarsh
