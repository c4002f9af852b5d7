/*
 * Tests getHostIPv4Addresses against a made-up interface list instead of the machine's own. The
 * fixture swaps in listFake and freeFake through Platform::setInterfaceListFunctions. These are
 * plain functions without an object, so the list to serve, the wish to fail and the number of
 * frees are globals, which SetUp resets for each test.
 */
#include "framework/services/hostaddresses.h"

#include "cm/cmarray.h"
#include "cm/cmstring.h"
#include "framework/services/platform/interfacelist.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cstring>
#include <deque>
#include <net/if.h>
#include <netinet/in.h>
#include <string>
#include <vector>

namespace Quelmarsh
{
namespace
{

// An interface list as the system would give it, one entry per address.
class FakeInterfaces
{
public:
    // A colon in the address makes an IPv6 entry, other text an IPv4 one, and null leaves the
    // entry without an address. The name is not copied, so it must outlive the list, as a literal
    // does.
    FakeInterfaces& add(const char* name, unsigned flags, const char* address)
    {
        ifaddrs& entry = entries.emplace_back();
        std::memset(&entry, 0, sizeof entry);
        entry.ifa_name = const_cast<char*>(name);
        entry.ifa_flags = flags;
        if (address && std::strchr(address, ':'))
        {
            sockaddr_in6& ip6 = addresses6.emplace_back();
            std::memset(&ip6, 0, sizeof ip6);
            ip6.sin6_family = AF_INET6;
            inet_pton(AF_INET6, address, &ip6.sin6_addr);
            entry.ifa_addr = reinterpret_cast<sockaddr*>(&ip6);
        }
        else if (address)
        {
            sockaddr_in& ip4 = addresses4.emplace_back();
            std::memset(&ip4, 0, sizeof ip4);
            ip4.sin_family = AF_INET;
            inet_pton(AF_INET, address, &ip4.sin_addr);
            entry.ifa_addr = reinterpret_cast<sockaddr*>(&ip4);
        }
        return *this;
    }

    ifaddrs* list()
    {
        // Links are set only here, once all entries exist. The last one keeps the null from its
        // memset, and writing i + 1 avoids the wrap that size() - 1 would give for an empty list.
        for (size_t i = 0; i + 1 < entries.size(); ++i)
            entries[i].ifa_next = &entries[i + 1];
        return entries.empty() ? nullptr : &entries.front();
    }

private:
    // Deques, because adding at the end does not move earlier elements; the entries point into the
    // two address containers, and a growing vector would leave those pointers dangling.
    std::deque<ifaddrs> entries;
    std::deque<sockaddr_in> addresses4;
    std::deque<sockaddr_in6> addresses6;
};

FakeInterfaces* current = nullptr;
bool listFails = false;
int frees = 0;

int listFake(ifaddrs** list)
{
    if (listFails) return -1;
    *list = current->list();
    return 0;
}

void freeFake(ifaddrs*)
{
    // The entries belong to FakeInterfaces, so nothing is freed; the count shows that each list
    // obtained was given back once.
    ++frees;
}

class HostAddresses : public testing::Test
{
protected:
    void SetUp() override
    {
        current = &interfaces;
        listFails = false;
        frees = 0;
        Platform::setInterfaceListFunctions(&listFake, &freeFake);
    }
    void TearDown() override { Platform::setInterfaceListFunctions(nullptr, nullptr); }

    std::vector<std::string> collect(bool& answer)
    {
        CmArray found;
        found.setOwnership(CmContainer::kOwned);
        answer = getHostIPv4Addresses(found);
        std::vector<std::string> texts;
        // The texts are copied out because the container ends with this function.
        for (int32 i = 0; i < found.getCount(); ++i)
            texts.emplace_back(static_cast<CmString*>(found.at(i))->text8());
        return texts;
    }

    FakeInterfaces interfaces;
};

using Texts = std::vector<std::string>;

TEST_F(HostAddresses, OnlyTheLoopbackGivesNothing)
{
    interfaces.add("lo", IFF_UP | IFF_LOOPBACK | IFF_RUNNING, "127.0.0.1")
        .add("lo", IFF_UP | IFF_LOOPBACK, "::1");
    // Starts as the opposite of the expected answer, so a call that left it alone would be
    // noticed.
    bool answer = true;
    EXPECT_EQ(collect(answer), Texts{});
    EXPECT_FALSE(answer);
    EXPECT_EQ(frees, 1);
}

TEST_F(HostAddresses, ActiveInterfacesGiveTheirIPv4AddressesInOrder)
{
    // Of the six entries two remain. eth0 gives only its IPv4 address, and eth1 counts although
    // IFF_RUNNING is not set, so being up is enough.
    interfaces.add("lo", IFF_UP | IFF_LOOPBACK, "127.0.0.1")
        .add("eth0", IFF_UP | IFF_RUNNING, "fe80::1c2:3ff:fe04:506")
        .add("eth0", IFF_UP | IFF_RUNNING, "192.168.1.20")
        .add("wlan0", 0, "10.0.0.7")  // down
        .add("tun0", IFF_UP, nullptr) // no address
        .add("eth1", IFF_UP, "10.200.3.254");
    bool answer = false;
    EXPECT_EQ(collect(answer), (Texts{"192.168.1.20", "10.200.3.254"}));
    EXPECT_TRUE(answer);
    EXPECT_EQ(frees, 1);
}

TEST_F(HostAddresses, FailedListingAddsNothingAndAnswersForTheContainer)
{
    listFails = true;
    CmArray found;
    found.setOwnership(CmContainer::kOwned);
    EXPECT_FALSE(getHostIPv4Addresses(found));
    // The answer tells whether the container holds anything, not whether this call added to it:
    // false while it is empty, true with one earlier string, though the listing fails both times.
    found.add(new CmString("kept"));
    EXPECT_TRUE(getHostIPv4Addresses(found));
    EXPECT_EQ(found.getCount(), 1);
    // A failed listing hands out no list, so there is nothing to give back.
    EXPECT_EQ(frees, 0);
}

} // namespace
} // namespace Quelmarsh
