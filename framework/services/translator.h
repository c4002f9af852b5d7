#pragma once

#include "cm/cmlinkedlist.h"
#include "framework/services/itranslationreceiver.h"
#include "framework/services/itranslator.h"

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace Quelmarsh
{

class FPath;

// Maps a key (the English text of the source) and a context to the text of the
// current language. It learns languages and texts from translation data, as the
// parsers' receiver. Until a load enables it every lookup answers the key itself,
// and a translator loaded disabled keeps doing so. Texts, codes and names live in
// a pool of blocks that never move, so every pointer it hands out stays valid for
// its life, also after a later load gave a key another text. Used from the
// user-interface thread only; no lock.
//
// The first translator made in the process is the global one (a static object made
// at start-up); it is not reference counted.
class Translator : public ITranslationReceiver, public ITranslator2
{
public:
    static constexpr uint32 kPoolBlockSize = 40960;
    static constexpr size_t kContextBuckets = 2048;

    // A translator that may not become the global one with mayBecomeGlobal false.
    explicit Translator(bool mayBecomeGlobal = true);
    virtual ~Translator();
    Translator(const Translator&) = delete;
    Translator& operator=(const Translator&) = delete;

    static Translator* getGlobal();
    // Makes another translator (or none) the global one and answers the previous;
    // for tests that need a fresh one.
    static Translator* exchangeGlobal(Translator* translator);

    // The start-up load: "lang.cfg", "translation.xml" (file, else resource), the
    // pseudo language, then the language check and the process language and code
    // page. With disable it only marks the translator enabled and disabled.
    void load(bool disable);
    // Enables, takes the code as current language and reads "translation.xml"
    // (file, else resource); no "lang.cfg", no pseudo language, no check.
    bool loadLanguage(const char8* code);
    // Enables and takes the code; with a path reads that file (errors reported).
    bool loadFile(const char8* code, FPath* path);
    // False when disabled or the data has errors (reported).
    bool parseBuffer(const void* data, int32 size, bool addLanguages);

    // Writes the language at index to "lang.cfg" and tells the system services;
    // the current language changes only at the next load.
    void selectLanguage(int32 index);
    int32 getLanguageIndex() const;
    int32 getLanguageCount() const { return static_cast<int32>(languages.size()); }
    const char16* getLanguageName(int32 index) const;
    const char8* getLanguageCode(int32 index) const;
    const char8* getCurrentLanguage() const { return currentLanguage.c_str(); }
    void setExcludedLanguages(std::vector<std::string> codes) { excludedLanguages = std::move(codes); }
    bool hasTranslations() const { return !contextTables.empty(); }
    bool isEnabled() const { return enabled; }
    bool isDisabled() const { return disabled; }

    // The text of key in context (null: the empty one), or the key itself.
    const char16* lookup(const char16* context, const char16* key);
    // The text stored for key in context's table, else in the global texts; null
    // when there is none. No fallback to the key.
    const char16* findText(const char16* context, const char16* key) const;
    // The key whose text is text (case-sensitive) in context's table, else in the
    // global texts; null when text is null, the translator disabled or none matches.
    // A context without table gets an empty one.
    const char16* findKey(const char16* context, const char16* text);
    const char16* findKey(const char16* text) { return findKey(u"", text); }

    // ITranslationReceiver
    int32 addLanguage(const char8* code, const char16* name) override;
    int32 addString(const char16* key, const char8* language, const char16* text) override;
    int32 addStringInContext(const char16* key, const char16* context, const char8* language,
                             const char16* text) override;

    // FUnknown: the translator answers for itself; the count stays 1.
    tresult queryInterface(const FUID& interfaceId, void** object) override;
    uint32 addRef() override { return 1; }
    uint32 release() override { return 1; }

    // ITranslator, ITranslator2
    tresult parseTranslation(const void* data, int32 size, int32* out) override;
    tresult reserved() override { return kNotImplemented; }
    tresult getLanguage(char8* destination) override;
    tresult translateInto(const char16* key, char16* destination, int32 size) override;
    const char16* translate(const char16* key) override;
    tresult loadTranslationResource(int32 flags, const char16* name, const char8* rememberName) override;

private:
    using Table = std::unordered_map<std::u16string, const char16*>;

    void setCurrentLanguage(std::string_view code);
    bool parse(const void* data, int32 size, bool addLanguages, bool report);
    // "translation.xml" of the Contents folder, else the resource of that name.
    void readTranslationFile();
    bool parseResource(const char8* name, int32 flags, bool addLanguages);
    // The system services learn the language; the default code page follows.
    void settleSystemLanguage();
    void storeInContext(const std::u16string& context, const char16* key, const char16* text, bool replace);
    const char16* keep(std::u16string_view text);
    const char8* keep(std::string_view text);
    const void* keepBytes(const void* bytes, uint32 length, uint32 alignment);

    Table globalTexts;
    std::unordered_map<std::u16string, Table> contextTables;
    std::vector<std::pair<const char8*, const char16*>> languages;
    std::string currentLanguage;
    CmLinkedList stringPool; // CmBuffer blocks
    std::vector<std::string> excludedLanguages;
    CmLinkedList loadedResources; // CmString names
    bool enabled = false;
    bool disabled = false;
};

} // namespace Quelmarsh
