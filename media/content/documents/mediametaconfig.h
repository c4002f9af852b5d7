#pragma once

#include "base/fstring.h"
#include "core/string.h"
#include "core/structures/treemap.h"

#include <memory>
#include <vector>

namespace Quelmarsh::QmMedia::MediaMetaConfig
{

// What kind of entry a section holds at one place of its list.
using EntryElementTypeId = int32;
enum : EntryElementTypeId
{
    kEmptyEntry = 0,   // nothing between two ',' or before the line end
    kPairEntry = 1,    // name = 'text'
    kIntegerEntry = 2, // a number run without '.'
    kRealEntry = 3,    // a number run with '.'
    kTextEntry = 4,    // 'text'
};

// One entry of a section's list; the type id tells the concrete class.
class EntryElement
{
public:
    explicit EntryElement(EntryElementTypeId typeId) : typeId(typeId) {}
    virtual ~EntryElement() = default;
    EntryElement(const EntryElement&) = delete;
    EntryElement& operator=(const EntryElement&) = delete;

    const EntryElementTypeId typeId;
};

template <EntryElementTypeId Id, class Value = void>
class EntryEmptyElement : public EntryElement
{
public:
    EntryEmptyElement() : EntryElement(Id) {}
};

template <EntryElementTypeId Id, class Value>
class EntryPairElement : public EntryElement
{
public:
    EntryPairElement(Core::String name, Value value)
        : EntryElement(Id), name(std::move(name)), value(std::move(value))
    {
    }

    Core::String name; // UTF-8, white space around it removed
    Value value;
};

template <EntryElementTypeId Id, class Value>
class EntryValueElement : public EntryElement
{
public:
    explicit EntryValueElement(Value value) : EntryElement(Id), value(std::move(value)) {}

    Value value;
};

// Texts are framework strings, 8-bit as read.
using EmptyEntry = EntryEmptyElement<kEmptyEntry>;
using PairEntry = EntryPairElement<kPairEntry, String>;
using IntegerEntry = EntryValueElement<kIntegerEntry, long long>;
using RealEntry = EntryValueElement<kRealEntry, double>;
using TextEntry = EntryValueElement<kTextEntry, String>;

// The entries of one section, owned; they go from the last to the first.
class EntryList
{
public:
    EntryList() = default;
    EntryList(EntryList&&) noexcept = default;
    EntryList& operator=(EntryList&& other) noexcept;
    ~EntryList() { clear(); }

    void add(std::unique_ptr<EntryElement> entry) { entries.push_back(std::move(entry)); }
    void clear();

    size_t size() const { return entries.size(); }
    bool empty() const { return entries.empty(); }
    const EntryElement& operator[](size_t index) const { return *entries[index]; }
    auto begin() const { return entries.begin(); }
    auto end() const { return entries.end(); }

private:
    std::vector<std::unique_ptr<EntryElement>> entries;
};

// One section line: "[name] entry, entry, ...".
struct Section
{
    Core::String name;
    EntryList entries;
};

// The texts of a document's three header sections.
struct Header
{
    Core::String docType;
    Core::String version;
    Core::String encoding;
};

using PairMap = Structures::TreeMap<Core::String, String>;

// The name-value entries of a list by name; a later entry of the same name wins.
PairMap pairMap(const EntryList& entries);

} // namespace Quelmarsh::QmMedia::MediaMetaConfig
