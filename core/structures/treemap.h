#pragma once

#include <map>
#include <stdexcept>
#include <utility>

namespace Quelmarsh::Structures
{

// The toolkit's ordered map: a std::map whose keys keep their own order (byte order
// for Core::String). A missing required key raises std::out_of_range with the
// toolkit's own text, which callers and logs compare word for word.
template <class Key, class Value, class Compare = std::less<Key>>
class TreeMap : public std::map<Key, Value, Compare>
{
public:
    using Base = std::map<Key, Value, Compare>;
    using Base::Base;

    static constexpr const char* kMissingKeyText = "map::at:  key not found";

    Value& at(const Key& key)
    {
        auto found = this->find(key);
        if (found == this->end()) throw std::out_of_range(kMissingKeyText);
        return found->second;
    }

    const Value& at(const Key& key) const
    {
        auto found = this->find(key);
        if (found == this->end()) throw std::out_of_range(kMissingKeyText);
        return found->second;
    }
};

} // namespace Quelmarsh::Structures
