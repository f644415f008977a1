// The ads SDK stand-in: loads answer after the delay on the worker thread, fill settings, the test
// ads on screen with their close button, the reward only at the end of a video, banners.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>

#include "engine/input/input.h"
#include "engine/ui/rect_transform.h"
#include "tests/platform/ads_fixture.h"

namespace ct {
namespace {

using test::AdsWorld;

// What one handle reported, and on which threads.
struct Record {
    // Handlers append from the SDK's worker thread while the test reads from its own.
    std::mutex m;
    std::vector<std::string> events;
    std::vector<ads::AdError> errors;
    std::vector<ads::AdValue> paid;
    std::vector<ads::Reward> rewards;
    // Set by the first event that arrives on the thread that built the Record, and not cleared
    // again.
    bool onMainThread = false;
    std::thread::id main = std::this_thread::get_id();

    void add(std::string e) {
        std::lock_guard lock(m);
        if (std::this_thread::get_id() == main) onMainThread = true;
        events.push_back(std::move(e));
    }
    // Returns a copy, so the caller can compare it without holding the lock.
    std::vector<std::string> list() {
        std::lock_guard lock(m);
        return events;
    }
    int count(const std::string& e) {
        // Takes the copy from list() without locking here: the mutex is not recursive, and list()
        // locks it.
        auto l = list();
        return int(std::count(l.begin(), l.end(), e));
    }
};

// Hooks up the events that the full-screen ad types share. A reward handler is left to the test
// that needs one.
template <class Ad>
void listen(Ad& ad, Record& r) {
    ad.onAdLoaded += [&r] { r.add("loaded"); };
    // The inner braces release the lock before add() takes the same mutex. The error is stored
    // first, so it is already there when the event name appears in the list.
    ad.onAdFailedToLoad += [&r](const ads::AdError& e) {
        { std::lock_guard lock(r.m); r.errors.push_back(e); }
        r.add("failedToLoad");
    };
    ad.onAdOpening += [&r] { r.add("opening"); };
    ad.onAdClosed += [&r] { r.add("closed"); };
    ad.onAdFailedToShow += [&r](const ads::AdError& e) {
        { std::lock_guard lock(r.m); r.errors.push_back(e); }
        r.add("failedToShow");
    };
    ad.onAdPaid += [&r](const ads::AdValue& v) {
        { std::lock_guard lock(r.m); r.paid.push_back(v); }
        r.add("paid");
    };
    ad.onAdImpressionRecorded += [&r] { r.add("impression"); };
}

// The delay runs on the world's stepped time. The test does not wait for the worker afterwards: it
// relies on an answer that is due having been delivered by the time the step returns.
TEST(AdsSdk, LoadAnswersAfterTheDelayOnTheWorkerThread) {
    AdsWorld a;
    ads::InterstitialAd ad(a.sdk, "unit/i");
    Record r;
    listen(ad, r);
    ad.loadAd(ads::AdRequest());
    a.stepSeconds(0.9f);
    EXPECT_TRUE(r.list().empty());
    EXPECT_FALSE(ad.isLoaded());
    // 0.9 s left the 1 s load pending; this brings the total to 1.05 s.
    a.stepSeconds(0.15f);
    EXPECT_EQ(r.list(), std::vector<std::string>{"loaded"});
    EXPECT_TRUE(ad.isLoaded());
    EXPECT_FALSE(r.onMainThread);
}

TEST(AdsSdk, FailAndOffModesAnswerWithTheirErrors) {
    struct Case {
        ads::FillMode mode;
        float answerBy;  // seconds
        int code;
    };
    // Fail gets 1.05 s, enough for the 1 s load delay. Off has to answer within 0.02 s, which
    // stepSeconds turns into a single frame: 0.02 x 60 + 0.5 = 1.7, cut to 1.
    for (Case c : {Case{ads::FillMode::Fail, 1.05f, ads::AdError::NoFill}, Case{ads::FillMode::Off, 0.02f, ads::AdError::Network}}) {
        SCOPED_TRACE(ads::toString(c.mode));
        ads::NetworkSettings s = AdsWorld::defaults();
        s.mode = c.mode;
        AdsWorld a(s);
        ads::RewardedAd ad(a.sdk, "unit/r");
        Record r;
        listen(ad, r);
        ad.loadAd(ads::AdRequest());
        a.stepSeconds(c.answerBy);
        ASSERT_EQ(r.list(), std::vector<std::string>{"failedToLoad"});
        EXPECT_EQ(r.errors[0].code, c.code);
        EXPECT_FALSE(r.errors[0].message.empty());
    }
}

TEST(AdsSdk, FillRateFillsItsShareOfLoadsAndUnitsWithoutFillNeverFill) {
    ads::NetworkSettings s = AdsWorld::defaults();
    s.loadDelay = 0;
    s.fillRate = 0.5;
    s.unitsWithoutFill = {"unit/never"};
    AdsWorld a(s);
    std::vector<std::unique_ptr<ads::InterstitialAd>> ads;
    // Atomic because the handlers run on the worker thread.
    std::atomic<int> filled{0}, failed{0}, neverFilled{0};
    for (int i = 0; i < 200; ++i) {
        // Every fourth load, 50 of the 200, goes to the unit without fill, which leaves 150 that
        // can fill.
        auto ad = std::make_unique<ads::InterstitialAd>(a.sdk, i % 4 == 0 ? "unit/never" : "unit/i");
        const bool never = i % 4 == 0;
        ad->onAdLoaded += [&, never] { ++filled; if (never) ++neverFilled; };
        ad->onAdFailedToLoad += [&](const ads::AdError&) { ++failed; };
        ad->loadAd(ads::AdRequest());
        ads.push_back(std::move(ad));
    }
    a.step(2);
    // Each load has to answer once, with either a fill or a failure.
    EXPECT_EQ(filled + failed, 200);
    EXPECT_EQ(neverFilled, 0);
    // 150 loads of a unit that can fill, at half: far from none and from all.
    EXPECT_GT(filled, 45);
    // At a rate of 0.5 about 75 of the 150 fill. With independent draws the standard deviation is
    // about 6, so each bound, 30 away, is nearly five deviations out and a chance failure is very
    // unlikely.
    EXPECT_LT(filled, 105);
}

TEST(AdsSdk, AShowBeforeTheLoadOrASecondShowIsRefused) {
    AdsWorld a;
    ads::InterstitialAd ad(a.sdk, "unit/i");
    Record r;
    listen(ad, r);
    ad.show();
    a.step(2);
    // The refusal arrives as an event, and it does not use up the handle: the load and show below
    // still work.
    ASSERT_EQ(r.list(), std::vector<std::string>{"failedToShow"});
    EXPECT_EQ(r.errors[0].code, ads::AdError::NotReady);
    EXPECT_EQ(a.screen(), nullptr);

    ad.loadAd(ads::AdRequest());
    a.stepSeconds(1.1f);
    ad.show();
    a.step(3);
    ASSERT_NE(a.screen(), nullptr);
    ad.show();
    a.step(2);
    EXPECT_EQ(r.count("failedToShow"), 2);
    // The first refusal was NotReady. This one comes while the ad is already on screen and has its
    // own code.
    EXPECT_EQ(r.errors.back().code, ads::AdError::AlreadyUsed);
}

TEST(AdsSdk, InterstitialClosesOnlyAfterItsCloseButtonAppearsAndSurvivesSceneLoads) {
    AdsWorld a;
    ads::InterstitialAd ad(a.sdk, "unit/i");
    Record r;
    listen(ad, r);
    ad.loadAd(ads::AdRequest());
    a.stepSeconds(1.1f);
    ad.show();
    a.step(3);
    ASSERT_NE(a.screen(), nullptr);
    // The order matters: the impression and its payment follow the opening.
    EXPECT_EQ(r.list(), (std::vector<std::string>{"loaded", "opening", "impression", "paid"}));
    EXPECT_EQ(r.paid[0].currencyCode, "USD");
    EXPECT_GT(r.paid[0].valueMicros, 0);

    a.world.loadScene("Other");
    // The ad has been up for about 0.05 + 2.5 = 2.55 s here, short of the 3 s button delay; the
    // 0.6 s below takes it to about 3.15 s. The scene load does not restart that count.
    a.stepSeconds(2.5f);
    ASSERT_NE(a.screen(), nullptr) << "the ad is under DontDestroyOnLoad";
    EXPECT_FALSE(a.click("Close")) << "no close button before 3 s";
    a.stepSeconds(0.6f);
    EXPECT_TRUE(a.click("Close"));
    a.step(2);
    EXPECT_EQ(a.screen(), nullptr);
    EXPECT_EQ(r.count("closed"), 1);
}

TEST(AdsSdk, BackClosesAFullScreenAdOnlyOnceItsCloseButtonShows) {
    AdsWorld a;
    ads::RewardedAd ad(a.sdk, "unit/r");
    Record r;
    listen(ad, r);
    ad.loadAd(ads::AdRequest());
    a.stepSeconds(1.1f);
    ad.show();
    a.step(3);
    auto back = [&] {
        // The key press needs the frame that follows it to be handled.
        a.world.service<Input>().key(Key::Back);
        a.step();
    };
    back();
    ASSERT_NE(a.screen(), nullptr) << "Back before the close button shows does nothing";
    a.stepSeconds(3.f);
    back();  // a video closed early asks first; Back on the question goes back to the video
    GameObject* confirm = a.find("DontDestroyOnLoad/AdScreen/Confirm");
    ASSERT_NE(confirm, nullptr);
    EXPECT_TRUE(confirm->activeSelf());
    // This Back answers the question and leaves the ad up.
    back();
    EXPECT_FALSE(confirm->activeSelf());
    // About 3.07 s were watched before the question, so 2.5 s more passes the 5 s length, and the
    // next Back closes the ad without asking.
    a.stepSeconds(2.5f);  // watched to the end
    back();
    a.step(2);
    EXPECT_EQ(a.screen(), nullptr);
    EXPECT_EQ(r.count("closed"), 1);
}

TEST(AdsSdk, RewardedAdEarnsOnlyWhenWatchedToItsEnd) {
    AdsWorld a;
    // Loads and shows one ad and returns with it on screen for three frames, about 0.05 s, which
    // the timings below build on.
    auto showRewarded = [&](ads::RewardedAd& ad, Record& r) {
        listen(ad, r);
        ad.onUserEarnedReward += [&r](const ads::Reward& w) {
            { std::lock_guard lock(r.m); r.rewards.push_back(w); }
            r.add("earned");
        };
        ad.loadAd(ads::AdRequest());
        a.stepSeconds(1.1f);
        ad.show();
        a.step(3);
    };

    // Closed early: the close button asks first, the video waits, then closing grants nothing.
    ads::RewardedAd early(a.sdk, "unit/r");
    Record er;
    showRewarded(early, er);
    a.stepSeconds(3.1f);
    ASSERT_TRUE(a.click("Close"));
    a.stepSeconds(3.f);
    // About 3.15 s had been watched when the question came up. Had the video run on, the 3 s step
    // would have taken it past 6 s.
    EXPECT_LT(a.screen()->watched(), 3.5f) << "the video waits while the question is up";
    ASSERT_TRUE(a.click("Confirm/Close"));
    a.step(3);
    EXPECT_EQ(a.screen(), nullptr);
    EXPECT_EQ(er.count("earned"), 0);
    EXPECT_EQ(er.count("closed"), 1);

    // Watched: "Watch" goes back to the video; the reward comes at its end, once, before closing.
    ads::RewardedAd watched(a.sdk, "unit/r");
    Record wr;
    showRewarded(watched, wr);
    a.stepSeconds(3.1f);
    ASSERT_TRUE(a.click("Close"));
    ASSERT_TRUE(a.click("Confirm/Watch"));
    // About 3.15 s before the question plus 2.1 s makes 5.25 s, just past the 5 s length.
    a.stepSeconds(2.1f);
    ASSERT_NE(a.screen(), nullptr);
    EXPECT_TRUE(a.screen()->rewardEarned());
    // Time spent on the finished video must not earn a second reward.
    a.stepSeconds(2.f);
    EXPECT_EQ(wr.count("earned"), 1);
    // Once the reward is earned, Close ends the ad directly, with no question in between.
    ASSERT_TRUE(a.click("Close"));
    a.step(3);
    auto events = wr.list();
    EXPECT_EQ(events.back(), "closed");
    EXPECT_EQ(wr.rewards.at(0).amount, 10);
}

TEST(AdsSdk, BannerShowsAsAStripAtItsAnchorAndHidesAndGoes) {
    AdsWorld a;
    auto banner = std::make_unique<ads::BannerView>(a.sdk, "unit/b", ads::AdSize::banner(), ads::AdPosition::Top);
    std::atomic<int> loaded{0};
    banner->onBannerAdLoaded += [&] { ++loaded; };
    banner->loadAd(ads::AdRequest());
    banner->show();  // before the load: nothing to show
    a.step(2);
    EXPECT_EQ(a.find("DontDestroyOnLoad/AdBanner"), nullptr);
    a.stepSeconds(1.f);
    ASSERT_EQ(loaded, 1);
    banner->show();
    a.step(2);
    GameObject* strip = a.find("DontDestroyOnLoad/AdBanner/Strip");
    ASSERT_NE(strip, nullptr);
    // 320 x 50 dp on a 540 x 960 screen: 3 reference units per dp at canvas scale 0.5.
    glm::vec4 rect = strip->getComponent<RectTransform>()->screenRect();
    // 320 x 3 x 0.5 = 480 pixels wide and 50 x 3 x 0.5 = 75 high.
    EXPECT_FLOAT_EQ(rect.z, 480.f);
    EXPECT_FLOAT_EQ(rect.w, 75.f);
    // Screen y grows upwards, so the strip's upper edge is y plus height.
    EXPECT_FLOAT_EQ(rect.y + rect.w, 960.f) << "top anchor";
    // Centred across the screen: (540 - 480) / 2 = 30 pixels on each side.
    EXPECT_FLOAT_EQ(rect.x, 30.f);

    banner->hide();
    a.step(2);
    // Hiding keeps the strip object and deactivates it, so the pointer found above can still be
    // read.
    EXPECT_FALSE(strip->activeInHierarchy());
    EXPECT_FALSE(banner->isVisible());
    banner.reset();  // a banner handle takes its banner with it
    a.step(2);
    EXPECT_EQ(a.find("DontDestroyOnLoad/AdBanner"), nullptr);
}

TEST(AdsSdk, DestroyCancelsTheLoadButAReleasedHandleStillAnswers) {
    AdsWorld a;
    auto destroyed = std::make_unique<ads::InterstitialAd>(a.sdk, "unit/i");
    auto released = std::make_unique<ads::InterstitialAd>(a.sdk, "unit/i");
    std::atomic<int> destroyedEvents{0}, releasedEvents{0};
    destroyed->onAdLoaded += [&] { ++destroyedEvents; };
    released->onAdLoaded += [&] { ++releasedEvents; };
    destroyed->loadAd(ads::AdRequest());
    released->loadAd(ads::AdRequest());
    // destroy() cancels the pending load, while dropping the handle below leaves its load running
    // and its handler connected.
    destroyed->destroy();
    released.reset();
    a.stepSeconds(1.2f);
    EXPECT_EQ(destroyedEvents, 0);
    EXPECT_EQ(releasedEvents, 1);
}

TEST(AdsSdk, LoadersHandOverTheAdOrTheError) {
    ads::NetworkSettings s = AdsWorld::defaults();
    s.unitsWithoutFill = {"unit/none"};
    s.paidValueMicros = 1250;
    AdsWorld a(s);
    // The loader callbacks write these results from the SDK's side, so both they and the final
    // checks take this lock.
    std::mutex m;
    std::unique_ptr<ads::AppOpenAd> appOpen;
    std::string failure;
    ads::AppOpenAd::load(a.sdk, "unit/ao", ads::ScreenOrientation::Portrait, ads::AdRequest().addKeyword("k"),
                         [&](std::unique_ptr<ads::AppOpenAd> ad, const ads::AdError* e) {
                             std::lock_guard lock(m);
                             EXPECT_EQ(e, nullptr);
                             // The callback receives ownership of the ad and has to move it out,
                             // or the ad handle would go when the callback ends.
                             appOpen = std::move(ad);
                         });
    ads::RewardedInterstitialAd::load(a.sdk, "unit/none", ads::AdRequest(),
                                      [&](std::unique_ptr<ads::RewardedInterstitialAd> ad, const ads::AdError* e) {
                                          std::lock_guard lock(m);
                                          EXPECT_EQ(ad, nullptr);
                                          // The question mark marks a callback that came without
                                          // an error; an empty string would mean that no callback
                                          // came.
                                          failure = e ? e->message : "?";
                                      });
    a.stepSeconds(1.1f);
    // Taken after the step, because holding it during the step would block the callbacks.
    std::lock_guard lock(m);
    ASSERT_NE(appOpen, nullptr);
    EXPECT_TRUE(appOpen->isLoaded());
    EXPECT_EQ(failure, "No fill.");
}

}  // namespace
}  // namespace ct
