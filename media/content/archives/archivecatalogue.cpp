#include "media/content/archives/archivecatalogue.h"

#include <algorithm>
#include <array>
#include <vector>

namespace Quelmarsh::QmMedia::ArchiveCatalogue
{

const char8* const kDefaultWebsite = "https://www.quelmarsh.com";

namespace
{

// The content catalogue that ships with the server. Browseable although their flag is
// off: early pack releases whose descriptions were written with the flag cleared.
constexpr std::array<const char8*, 5> kBrowseableDespiteFlag = {
    "50593B48588043E8B99C1D944ED59E05", "0F7D55E8A6B947A297633B47A481413F",
    "68B18F5C119C46A69E39C5806C7A9E6C", "1D2192EBE2D3470AA2EF5B463C688F20",
    "DAC36338C6A345B4BD2814C1CD47FEB7",
};

// Never browseable: support archives (impulse responses, wavetables, engine data) that
// hold nothing a user picks. Several are listed once per product that installs them,
// so the 28 entries name 22 archives.
constexpr std::array<const char8*, 28> kNeverBrowseable = {
    "8BEE044855AA42C6AB163809CB72620B",
    "92433838741B46BB9B8717397DEA2A38",
    "3AA055AA636C4AFF9EE245F1BF6A9503",
    "44E323B6A5254DB0B3FC90C37E0F9A3E",
    "A016FA070AE24E3EB601ACF77B61C9BF",
    "947B7EFC1A4846AC96CA321CF61CCBB1",
    "B1624647A91A4752A63BC86255004DE9",
    "5AF1C8E543DF4FF4BE5D2EA3B1FA2061",
    "F639169108A744B3A03FB77BA876A762",
    "E4801A12402D4BC0AA82795B2F47FE44",
    "F5F94AD3FBE94F9D80430B13CB8569B4",
    "16A44B7A217C40D6A8A8FA5D39BD30BA",
    "959C04444E1F4FC2B01BC7561DC0CA53",
    "2BAF583087EB4573A4FA607E711EAA78",
    "F0AC0B733F0A430CBB78409C9AA3B063",
    "D485B12B0F644AADA21E6E2745C38EB2",
    "D6F32F712FAD4862A9C92138B230CC3B",
    "C6B4C2E1531D4A89B3AFC92AC9117A50",
    "47FFBE0D4A5A4D3FBE410C01069B51D9",
    "C20F2AB5CE8F46DE95883714A7840917",
    "71DBE6D71EB34340A78E01381048A4F6",
    "1A6B1E3A89CB48E6A6972E42DB2632BA",
    // Listed again by the products that share them.
    "8BEE044855AA42C6AB163809CB72620B",
    "92433838741B46BB9B8717397DEA2A38",
    "3AA055AA636C4AFF9EE245F1BF6A9503",
    "B1624647A91A4752A63BC86255004DE9",
    "F0AC0B733F0A430CBB78409C9AA3B063",
    "C20F2AB5CE8F46DE95883714A7840917",
};

template <std::size_t N>
std::vector<FUID> idsOf(const std::array<const char8*, N>& texts)
{
    std::vector<FUID> ids;
    for (const char8* text : texts)
    {
        FUID id;
        if (id.fromString(text)) ids.push_back(id);
    }
    std::sort(ids.begin(), ids.end());
    return ids;
}

bool holds(const std::vector<FUID>& ids, const FUID& id)
{
    return std::binary_search(ids.begin(), ids.end(), id);
}

// Parsed once, on first use, and only read afterwards.
const std::vector<FUID>& browseableDespiteFlag()
{
    static const std::vector<FUID> ids = idsOf(kBrowseableDespiteFlag);
    return ids;
}

const std::vector<FUID>& neverBrowseable()
{
    static const std::vector<FUID> ids = idsOf(kNeverBrowseable);
    return ids;
}

} // namespace

bool isBrowseableDespiteFlag(const FUID& id)
{
    return holds(browseableDespiteFlag(), id);
}

bool isNeverBrowseable(const FUID& id)
{
    return holds(neverBrowseable(), id);
}

} // namespace Quelmarsh::QmMedia::ArchiveCatalogue
