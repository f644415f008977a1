// The game's --server: one room server, or the front doors of a service of several, in order.
#include <gtest/gtest.h>

#include "game/online/online_connection.h"

namespace ct {
namespace {

TEST(ServerList, ReadsEveryFrontDoorInOrderAndRefusesABadOne) {
    struct Case {
        const char* text;
        std::vector<std::pair<std::string, int>> want;  // empty: refused
    } cases[] = {
        {"127.0.0.1:5056", {{"127.0.0.1", 5056}}},
        {"a.lan:5056,b.lan:5057,10.0.0.3:6000", {{"a.lan", 5056}, {"b.lan", 5057}, {"10.0.0.3", 6000}}},
        {"a.lan:5056,", {}},
        {",a.lan:5056", {}},
        {"a.lan:5056,b.lan", {}},
        {"a.lan:5056,b.lan:0", {}},
        {"", {}},
    };
    for (const Case& c : cases) {
        std::string error;
        const std::vector<ServerAddress> list = parseServerList(c.text, error);
        ASSERT_EQ(list.size(), c.want.size()) << c.text;
        if (c.want.empty()) {
            EXPECT_FALSE(error.empty()) << c.text;
        }
        for (std::size_t i = 0; i < list.size(); ++i) {
            EXPECT_EQ(list[i].host, c.want[i].first) << c.text;
            EXPECT_EQ(list[i].port, c.want[i].second) << c.text;
        }
    }
}

}  // namespace
}  // namespace ct
