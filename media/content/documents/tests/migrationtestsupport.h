#pragma once

#include "base/codepage.h"
#include "media/content/documents/attributemigration.h"
#include "media/model/attributerecord.h"
#include "media/model/pattributes.h"

#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace Quelmarsh::QmMedia::Testing
{

using NamedTexts = std::vector<std::pair<std::string, std::string>>;

// A value's text as UTF-8; "-" when there is none.
inline std::string textOf(const FVariant& value)
{
    String text;
    if (value.isEmpty() || !text.fromVariant(value)) return "-";
    if (text.isWideString()) text.toMultiByte(kCP_Utf8);
    return text.isEmpty() ? std::string() : std::string(text.text8());
}

// Text records by id for a raw list's lookup; ids can be left out.
class RecordTable
{
public:
    IAttributeRecord* find(const char8* id)
    {
        auto found = records.find(id);
        if (found != records.end()) return found->second.get();
        if (missing.count(id)) return nullptr;
        String name(id);
        name.toWideString(kCP_Utf8);
        auto* record = AttributeRecord::create(id, name.text16(), kAttributeText, 2, 0, nullptr);
        return records.emplace(id, owned<IAttributeRecord>(record)).first->second.get();
    }
    RecordLookup lookup()
    {
        return [this](const char8* id) { return find(id); };
    }

    std::set<std::string> missing;

private:
    std::map<std::string, IPtr<IAttributeRecord>> records;
};

// A raw value list of the texts, each value with its own declaration, a record from
// the table and value flags 1, 2, 3, ... in order.
inline RawValueList rawListOf(const NamedTexts& texts, RecordTable& records)
{
    RawValueList list;
    int64 flags = 1;
    for (const auto& [name, text] : texts)
    {
        auto raw = std::make_shared<AttrRaw>();
        auto param = std::make_shared<AttrParam>();
        param->key = String(name.c_str());
        raw->param = param;
        raw->record = records.find(name.c_str());
        const FVariant view(text.c_str());
        raw->value = view; // a copy that owns its text
        raw->flags = flags++;
        list.push_back(raw);
    }
    return list;
}

// One medium in the two forms migrations work on, made from the same texts.
struct TwoForms
{
    explicit TwoForms(const NamedTexts& texts) : set(owned(new PAttributes)), list(rawListOf(texts, records))
    {
        for (const auto& [name, text] : texts)
        {
            const FVariant view(text.c_str());
            set->set(name.c_str(), view, 0);
        }
    }

    std::string setValue(const char8* name)
    {
        FVariant value;
        return set->get(name, value) == kResultOk ? textOf(value) : "-";
    }
    std::string rawValue(const char8* name)
    {
        auto raw = findRawValueByName(list, name);
        return raw ? textOf(raw->value) : "-";
    }

    IPtr<PAttributes> set;
    RecordTable records;
    RawValueList list;
};

} // namespace Quelmarsh::QmMedia::Testing
