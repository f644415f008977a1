// The ads controller against the local ad network: the banner, the interstitial fallback chain,
// the replaced quick handle, the rewarded ad and its grant, the rewarded interstitial and the
// app-open ad with their status lines, the single-instance rule and the ids from game.json.
#include <fstream>

#include "engine/ui/text.h"

#include "tests/game/services/services_fixture.h"
#include "tests/support/temp_dir.h"
#include "tests/support/shipped_data.h"

namespace ct {
namespace {

using test::ServicesWorld;

// Compares whole strings, so a status line with extra text around it is not counted.
int count(const std::vector<std::string>& v, const std::string& s) { return int(std::count(v.begin(), v.end(), s)); }

// A second addServices call must succeed without adding another controller, and a controller added
// by hand must give way to the first. Comparing addresses as well as the object count shows that
// the survivor is the original and not a replacement.
TEST(AdsController, OneInstanceSurvivesSceneLoadsAndADuplicateDestroysItself) {
    ServicesWorld s;
    AdsController* first = &s.ads();
    EXPECT_EQ(first->gameObject().path(), "DontDestroyOnLoad/AdsController");
    std::string error;
    EXPECT_TRUE(addServices(s.world, {}, error));  // every scene builder may call it
    GameObject& dup = s.world.createObject("AnotherAds");
    dup.addComponent<AdsController>();
    s.world.loadScene("Level");
    s.step(2);
    EXPECT_EQ(&s.ads(), first);
    EXPECT_EQ(s.world.findObjectsOfType<AdsController>(true).size(), 1u);
    EXPECT_EQ(s.statuses().front(), "Initialization complete");
    EXPECT_EQ(ads::adsSdk(s.world).requestConfiguration().childDirectedTreatment,
              ads::ChildDirectedTreatment::Unspecified);
}

// Each load that gets no fill starts the next one, so the number of requests is one plus the
// failures before a fill: with "high" unfilled the count is 2 and "normal" appears. The chain ends
// after the quick unit, and only then is the failure logged, once for the whole chain and not once
// per unit.
TEST(AdsController, InterstitialChainFallsBackHighToNormalToQuick) {
    struct Case {
        const char* name;
        ads::FillMode mode;
        std::vector<std::string> withoutFill;
        int requests;       // "Requesting Interstitial Ad." lines
        std::string shown;  // unit on screen, empty: none
        bool failedLine;    // "Ad failed to load"
    };
    const Case cases[] = {
        {"high fills", ads::FillMode::Fill, {}, 1, "high", false},
        {"high fails", ads::FillMode::Fill, {"high"}, 2, "normal", false},
        {"high and normal fail", ads::FillMode::Fill, {"high", "normal"}, 3, "quick", false},
        {"all fail", ads::FillMode::Fail, {}, 3, "", true},
        {"ads off", ads::FillMode::Off, {}, 3, "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ads::NetworkSettings n = ServicesWorld::defaults();
        n.mode = c.mode;
        n.unitsWithoutFill = c.withoutFill;
        // A new world for each case keeps status lines and log lines from one case out of the
        // counts of the next.
        ServicesWorld s(n);
        s.ads().ShowHighInterstitial();
        s.stepSeconds(3.5f);  // up to three loads of 1 s in turn
        EXPECT_EQ(count(s.statuses(), "Requesting Interstitial Ad."), c.requests);
        EXPECT_EQ(s.screenUnit(), c.shown);
        EXPECT_EQ(s.logLines("Ad failed to load").size(), c.failedLine ? 1u : 0u);
        // Another load would need 1 s at most to answer, so a chain that started over would raise
        // the request count well within these 3 s.
        s.stepSeconds(3.f);
        EXPECT_EQ(count(s.statuses(), "Requesting Interstitial Ad."), c.requests) << "no retry";
    }
}

// Both calls share one handle, and the second call replaces it while the first load is still
// running. The first answer therefore finds a handle that cannot show yet, and the ad appears only
// when the second load answers.
TEST(AdsController, TwoQuickInterstitialsReplaceTheHandleAndShowOneAd) {
    ServicesWorld s;
    s.ads().ShowQuickInterstitial();
    s.step(20);
    s.ads().ShowQuickInterstitial();
    // The first load answers 1 s after the first call: its handler shows the second handle, which
    // has not loaded yet and shows nothing.
    int appearances = 0;
    bool was = false;
    float firstSeen = -1;
    // Eight seconds leave room for both loads, the time until the ad can be closed, and a possible
    // second appearance that would break the count.
    for (int i = 0; i < int(8.f / ServicesWorld::kFrame); ++i) {
        s.step();
        const bool on = s.screen() != nullptr;
        // Counts changes from no ad to an ad, so an ad that stays up for many frames counts once.
        if (on && !was) {
            ++appearances;
            if (firstSeen < 0) firstSeen = s.world.clock().unscaledTime();
        }
        was = on;
        // Frames after the ad has closed are left out here, because the pending flag is expected
        // to drop then. That is checked after the loop.
        if (on || appearances == 0) {
            EXPECT_TRUE(s.ads().fullScreenAdPending()) << "loading to show, or on screen";
        }
        if (on && s.screen()->closeButton && s.screen()->closeButton->activeSelf()) s.click("Close");
    }
    EXPECT_EQ(appearances, 1);
    // The second request starts 20 frames after the first, so its answer comes at about 1 s plus
    // 20 frames. An ad shown by the first load would appear near 1 s and fail here, as would the
    // starting value of -1 if no ad appeared at all.
    EXPECT_GT(firstSeen, 1.0f + 20 * ServicesWorld::kFrame) << "shown when the second load answers";
    EXPECT_FALSE(s.ads().fullScreenAdPending()) << "neither request is left pending once the ad is closed";
}

TEST(AdsController, RewardedAdBeforeAnyRequestIsNotReadyAndOnlyRequests) {
    ServicesWorld s;
    s.ads().ShowRewardedAd();
    auto lines = s.statuses();
    // Guards the index size() - 2 below. The initialization line and the two lines from this call
    // make three.
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[lines.size() - 2], "Rewarded ad is not ready yet.");
    EXPECT_EQ(lines.back(), "Requesting Rewarded Ad.");
    // Two seconds outlast the 1 s load, so the ad has arrived by the time the screen is checked.
    s.stepSeconds(2.f);
    EXPECT_EQ(s.screen(), nullptr) << "that call shows nothing, even once the ad has loaded";
    EXPECT_EQ(s.game().grants, 0);
}

TEST(AdsController, RewardGoesToTheGameOnceOnlyWhenWatchedToTheEnd) {
    ServicesWorld s;
    // Closed early: no reward.
    s.ads().RequestRewarded();
    s.stepSeconds(1.1f);
    s.ads().ShowRewardedAd();
    s.step(3);
    ASSERT_EQ(s.screenUnit(), "rewarded");
    // Long enough for the close button to work but short of the roughly 5 s the reward needs, so
    // this counts as leaving early.
    s.stepSeconds(3.1f);
    ASSERT_TRUE(s.click("Close"));
    // Closing before the reward takes a second click on a confirmation. After the reward is
    // earned, the single Close further down is enough.
    ASSERT_TRUE(s.click("Confirm/Close"));
    s.step(5);
    EXPECT_EQ(s.screen(), nullptr);
    EXPECT_EQ(s.game().grants, 0);

    // The next level load requests a fresh one; watched to its end it grants once, on the main thread.
    s.ads().RequestRewarded();
    s.stepSeconds(1.1f);
    s.ads().ShowRewardedAd();
    s.stepSeconds(5.2f);
    EXPECT_EQ(s.game().grants, 1);
    // The grant has already been counted while the ad was still on screen. Closing must not add a
    // second one.
    ASSERT_TRUE(s.click("Close"));
    s.step(5);
    EXPECT_EQ(s.game().grants, 1);
    EXPECT_FALSE(s.game().offMainThread);

    // A second show in the same level load: the SDK shows a rewarded ad once.
    s.ads().ShowRewardedAd();
    // Longer than the 5.2 s that earned the reward above, so a second showing would have had time
    // to grant again.
    s.stepSeconds(6.f);
    EXPECT_EQ(s.screen(), nullptr);
    EXPECT_EQ(s.game().grants, 1);
}

// Unlike ShowRewardedAd, showing this ad with nothing loaded only reports that it is not ready and
// starts no request. Its reward ends as a status line and never reaches the game's grant count.
TEST(AdsController, RewardedInterstitialStatusLinesAndNoGameReward) {
    ServicesWorld s;
    s.ads().ShowRewardedInterstitialAd();
    EXPECT_EQ(s.statuses().back(), "Rewarded ad is not ready yet.");
    s.stepSeconds(2.f);
    EXPECT_EQ(s.statuses().back(), "Rewarded ad is not ready yet.") << "no request made";

    s.ads().RequestAndLoadRewardedInterstitialAd();
    EXPECT_EQ(s.statuses().back(), "Requesting Rewarded Interstitial Ad.");
    s.stepSeconds(1.1f);
    EXPECT_EQ(s.statuses().back(), "RewardedInterstitialAd loaded");
    s.ads().ShowRewardedInterstitialAd();
    s.step(4);
    EXPECT_EQ(s.statuses().back(), "Rewarded Interstitial presented.");
    s.stepSeconds(5.1f);
    EXPECT_EQ(s.statuses().back(), "User Rewarded: 10");
    ASSERT_TRUE(s.click("Close"));
    s.step(4);
    EXPECT_EQ(s.statuses().back(), "Rewarded Interstitial dismissed.");
    EXPECT_EQ(s.game().grants, 0);
    s.ads().ShowRewardedInterstitialAd();
    EXPECT_EQ(s.statuses().back(), "Rewarded ad is not ready yet.") << "cleared after dismissal";
}

// These two formats report a failed load in the status text, with the network's error message
// appended, while the interstitial chain is checked through the log.
TEST(AdsController, LoadErrorsOfRewardedInterstitialAndAppOpenGoToTheStatusLine) {
    ads::NetworkSettings n = ServicesWorld::defaults();
    n.mode = ads::FillMode::Fail;
    ServicesWorld s(n);
    s.ads().RequestAndLoadRewardedInterstitialAd();
    s.stepSeconds(1.1f);
    EXPECT_EQ(s.statuses().back(), "RewardedInterstitialAd load failed, error: No fill.");
    s.ads().RequestAndLoadAppOpenAd();
    EXPECT_EQ(s.statuses().back(), "Requesting App Open Ad.");
    s.stepSeconds(1.1f);
    EXPECT_EQ(s.statuses().back(), "AppOpenAd load failed, error: No fill.");
}

TEST(AdsController, AppOpenAdPaidEventLineAndNoSecondShowWhileOnScreen) {
    ads::NetworkSettings n = ServicesWorld::defaults();
    // The value is printed in micros just as the network reports it, so 1250 appears as 1250 and
    // is not converted to currency units.
    n.paidValueMicros = 1250;
    n.currencyCode = "USD";
    ServicesWorld s(n);
    s.ads().ShowAppOpenAd();  // nothing loaded: nothing happens
    s.step(2);
    EXPECT_EQ(s.screen(), nullptr);

    s.ads().RequestAndLoadAppOpenAd();
    s.stepSeconds(1.1f);
    EXPECT_EQ(s.statuses().back(), "AppOpenAd loaded. Please background the app and return.");
    s.ads().ShowAppOpenAd();
    s.step(4);
    ASSERT_EQ(s.screenUnit(), "app-open");
    EXPECT_TRUE(s.ads().isShowingAppOpen());
    EXPECT_EQ(s.statuses().back(), "AppOpenAd received a paid event. (currency: USD, value: 1250");
    EXPECT_EQ(s.ads().statusText->text, "AppOpenAd received a paid event. (currency: USD, value: 1250");

    // Any status line written by the second show would change this count, even one that repeats
    // the text of the last line.
    const std::size_t before = s.statuses().size();
    s.ads().ShowAppOpenAd();
    s.step(4);
    EXPECT_EQ(s.statuses().size(), before) << "a second show while on screen does nothing";

    s.stepSeconds(3.1f);
    ASSERT_TRUE(s.click("Close"));
    s.step(4);
    EXPECT_FALSE(s.ads().isShowingAppOpen());
    EXPECT_EQ(s.logLines("app-open ad dismissed").size(), 1u);
    s.ads().ShowAppOpenAd();  // destroyed and cleared: nothing left to show
    s.step(4);
    EXPECT_EQ(s.screen(), nullptr);
}

TEST(AdsController, BannerIsRecreatedOnEveryRequestAndHidesEvenBeforeItLoads) {
    ServicesWorld s;
    s.ads().HideBannerAd();  // no banner yet: nothing
    s.ads().ShowBannerAd();
    EXPECT_EQ(s.statuses().back(), "Requesting Banner Ad.");
    s.stepSeconds(1.1f);
    // Counts live banner roots by name and skips destroyed ones, so a replaced banner does not
    // count beside its successor.
    auto banners = [&] {
        int n = 0;
        for (GameObject* r : s.world.roots())
            if (r->name == ads::TestAdViews::kBanner && !r->destroyed()) ++n;
        return n;
    };
    GameObject* strip = s.world.findByPath("DontDestroyOnLoad/AdBanner/Strip");
    ASSERT_NE(strip, nullptr);
    EXPECT_TRUE(strip->activeInHierarchy());
    s.ads().ShowBannerAd();
    s.stepSeconds(1.1f);
    EXPECT_EQ(banners(), 1) << "the old banner is destroyed";

    s.ads().HideBannerAd();
    s.step(2);
    // The strip is looked up again because the pointer taken earlier belongs to the banner that
    // the second ShowBannerAd destroyed.
    EXPECT_FALSE(s.world.findByPath("DontDestroyOnLoad/AdBanner/Strip")->activeInHierarchy());

    // Level 1 hides the banner that the boot asked for while it is still loading: it stays hidden.
    s.ads().ShowBannerAd();
    s.step(5);
    s.ads().HideBannerAd();
    s.stepSeconds(1.2f);
    GameObject* late = s.world.findByPath("DontDestroyOnLoad/AdBanner/Strip");
    // Two outcomes are accepted: no strip was built, or one was built but is inactive. The wait
    // above runs past the 1 s load, so a banner that ignored the hide would be visible by now.
    EXPECT_TRUE(late == nullptr || !late->activeInHierarchy());
}

TEST(AdsController, AdUnitIdsComeFromGameJson) {
    test::TempDir dir;
    // Each call overwrites the same file. The temporary stream closes at the end of its statement,
    // so the text is on disk before the path is returned.
    auto write = [&](const std::string& text) {
        std::ofstream(dir.path() / "game.json") << text;
        return dir.path() / "game.json";
    };
    {
        ServicesWorld s(ServicesWorld::defaults(),
                        write(R"({"other":{},"AdsController":{"Banner_AdID":"b-1","Rewarded_AdID":"r-1","BannerPosition":"TopLeft"}})"));
        EXPECT_EQ(s.ads().Banner_AdID, "b-1");
        EXPECT_EQ(s.ads().Rewarded_AdID, "r-1");
        EXPECT_EQ(s.ads().BannerPosition, ads::AdPosition::TopLeft);
        EXPECT_EQ(s.ads().QuickInterstitial_ID, "");
    }
    struct Bad {
        const char* json;
        const char* mentions;
    };
    // Covers a position that does not exist, a valid one in the wrong case, a number where an id
    // string belongs, and JSON that is cut off. The wrong-case entry also pins the full list of
    // accepted names in the message.
    for (Bad b : {Bad{R"({"AdsController":{"BannerPosition":"Left"}})", "BannerPosition"},
                  Bad{R"({"AdsController":{"BannerPosition":"top"}})",
                      "AdsController.BannerPosition must be one of Top, Bottom, TopLeft, TopRight, BottomLeft, "
                      "BottomRight, Center"},
                  Bad{R"({"AdsController":{"Banner_AdID":7}})", "Banner_AdID"},
                  Bad{"{", "not a JSON object"}}) {
        SCOPED_TRACE(b.json);
        // A bare World lets the test call addServices itself and read its error. A new one for
        // each entry means no earlier attempt can affect the result.
        World w;
        std::string error;
        EXPECT_FALSE(addServices(w, write(b.json), error));
        EXPECT_NE(error.find(b.mentions), std::string::npos) << error;
    }
}

TEST(AdsController, TheShippedGameJsonNamesEveryAdUnit) {
    World w;
    std::string error;
    // Must stop the test on failure, because the next line dereferences the controller that this
    // call creates.
    ASSERT_TRUE(addServices(w, test::shippedData() / "game.json", error)) << error;
    AdsController& c = *AdsController::instance(w);
    // The list is written out by hand, so a new ad unit field is checked only once it is added
    // here.
    for (const std::string* id : {&c.Banner_AdID, &c.QuickInterstitial_ID, &c.Interstital_ID, &c.HighCPM_InterstitalID,
                                  &c.Rewarded_Interstital_AdID, &c.Rewarded_AdID, &c.AppOpen_ID})
        EXPECT_FALSE(id->empty());
}

}  // namespace
}  // namespace ct
