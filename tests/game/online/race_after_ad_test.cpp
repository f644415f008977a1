// The menu's quick interstitial of PLAY ONLINE and the race it leads to: while that ad is loading
// or on screen, neither side's board opens (the player under the ad is not ready yet), and both
// open once it is closed. The heartbeat keeps the waiting player from being taken for gone.
#include <gtest/gtest.h>

#include <string>

#include "game/flow/menu.h"
#include "game/online/online_game_manager.h"
#include "game/services/ads_controller.h"
#include "game/services/services.h"
#include "platform/ads/ads_sdk.h"
#include "tests/game/online/online_fixture.h"
#include "tests/platform/ads_fixture.h"
#include "tests/support/shipped_data.h"

namespace ct::test {
namespace {

// `g` with the long-lived managers the launcher adds (the ads among them) and the test ad network
// set to `mode`, with its load answering after `loadDelay` unscaled seconds.
void addAds(OnlineGame& g, ads::FillMode mode, double loadDelay) {
    ads::NetworkSettings n = testAdSettings();
    n.mode = mode;
    n.loadDelay = loadDelay;
    ads::adsSdk(g.w).configure(n);
    std::string error;
    ASSERT_TRUE(addServices(g.w, shippedData() / "game.json", error)) << error;
}

OnlineGameManager* race(OnlineGame& g) {
    return g.scene() == "OnlineGameplay" ? g.w.findObjectOfType<OnlineGameManager>(true) : nullptr;
}
bool boardsOpen(OnlineGame& g) {
    OnlineGameManager* r = race(g);
    return r && r->Player1LevelIndex >= 0 && r->Player2LevelIndex >= 0;
}

class RaceAfterTheAd : public OnlineTest {
protected:
    void pressPlayOnline(OnlineGame& g) {
        Ref<GlimmoUIManager> menu = GlimmoUIManager::instance(g.w);
        ASSERT_TRUE(menu);
        menu->ConnectToServer();
    }
};

TEST_F(RaceAfterTheAd, TheBoardsOpenOnlyOnceTheMenuAdIsClosed) {
    OnlineGame& a = game();
    OnlineGame& b = game();
    addAds(a, ads::FillMode::Fill, 1.5);  // still loading when the match is found
    addAds(b, ads::FillMode::Off, 1.0);   // b gets no ad at all
    pass(0.1f);
    pressPlayOnline(a);
    pressPlayOnline(b);
    Ref<AdsController> adsA = AdsController::instance(a.w);
    ASSERT_TRUE(adsA);
    EXPECT_TRUE(adsA->fullScreenAdPending()) << "asked for, loading to show";
    ASSERT_TRUE(settle([&] { return race(a) && race(b); })) << "the two searches meet and the race loads";
    const float found = a.now();
    ASSERT_LT(found - 0.1f, 1.5f) << "the match was found before the ad's load answered";

    // Loading, then on screen (the close button comes 3 s after it opens): no board either side,
    // and neither side takes the other for gone meanwhile.
    while (!adScreen(a.w) && a.now() < found + 3.f) {
        frame(kFrame);
        EXPECT_FALSE(boardsOpen(a) || boardsOpen(b)) << "a board opened under a loading ad at " << a.now();
    }
    ASSERT_NE(adScreen(a.w), nullptr) << "the menu's ad came up over the race scene";
    EXPECT_TRUE(adsA->fullScreenAdPending());
    pass(5.f);
    EXPECT_FALSE(boardsOpen(a));
    EXPECT_FALSE(boardsOpen(b)) << "the opponent waits for the player under the ad";
    // Five game seconds pass faster than the network's wall time here; heartbeats still on their
    // way are waited for (with no game time passing, so none is sent meanwhile): had the one
    // under the ad stopped, nothing would come and each side would stay gone for the other.
    EXPECT_TRUE(settle([&] { return !race(a)->opponentGone() && !race(b)->opponentGone(); }))
        << "the heartbeat goes on under the ad";

    ASSERT_TRUE(clickAd(a.w, "Close"));
    ASSERT_TRUE(settle([&] { return !adsA->fullScreenAdPending(); })) << "the closed ad is over";
    ASSERT_TRUE(settle([&] {
        frame(kFrame);
        return boardsOpen(a) && boardsOpen(b);
    })) << "both boards open once the ad is closed";
    EXPECT_EQ(adScreen(a.w), nullptr);
}

// No fill anywhere in the chain: the failed loads end it, nothing is pending and the race starts
// as soon as the two meet. A bot match waits for the ad the same way.
TEST_F(RaceAfterTheAd, AnAdThatNeverFillsHoldsNothingAndTheBotWaitsForAnAdOnScreen) {
    OnlineGame& a = game();
    OnlineGame& b = game();
    addAds(a, ads::FillMode::Fail, 0.5);
    addAds(b, ads::FillMode::Fail, 0.5);
    pass(0.1f);
    pressPlayOnline(a);
    pressPlayOnline(b);
    ASSERT_TRUE(settle([&] { return race(a) && race(b); }));
    pass(1.f);
    EXPECT_FALSE(AdsController::instance(a.w)->fullScreenAdPending()) << "a failed chain is over";
    ASSERT_TRUE(settle([&] {
        frame(kFrame);
        return boardsOpen(a) && boardsOpen(b);
    }));

    OnlineGame& solo = game();
    addAds(solo, ads::FillMode::Fill, 0.5);
    pass(0.1f);
    pressPlayOnline(solo);
    ASSERT_TRUE(settle([&] { return solo.client().inRoom(); }));
    pass(5.2f);  // nobody comes: the bot after 5 s, the ad up since 0.5 s
    ASSERT_TRUE(settle([&] { return race(solo) != nullptr; }));
    ASSERT_TRUE(race(solo)->isAiGameplay);
    ASSERT_NE(adScreen(solo.w), nullptr);
    pass(1.f);
    EXPECT_FALSE(boardsOpen(solo)) << "the bot does not race under the menu's ad";
    ASSERT_TRUE(clickAd(solo.w, "Close"));
    ASSERT_TRUE(settle([&] {
        frame(kFrame);
        return boardsOpen(solo);
    }));
}

}  // namespace
}  // namespace ct::test
