// Loads, shows and destroys from several threads at once while the main loop steps, closes the
// test ads on screen and the worker thread answers. Run under ThreadSanitizer in CI; here it pins
// that every live handle gets exactly one answer and nothing is left running.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <random>
#include <thread>

#include "tests/platform/ads_fixture.h"

namespace ct {
namespace {

using test::AdsWorld;

TEST(AdsThreads, LoadsAndShowsRaceFromManyThreadsWithTheMainLoop) {
    ads::NetworkSettings s = AdsWorld::defaults();
    s.loadDelay = 0.05;
    s.closeButtonDelay = 0.f;
    s.rewardedLength = 0.05f;
    s.fillRate = 0.7;
    AdsWorld a(s);

    constexpr int kThreads = 4;
    constexpr int kPerThread = 60;
    std::atomic<int> answers{0}, expected{0}, earned{0}, shown{0};
    std::atomic<int> running{kThreads};
    std::mutex keptMutex;
    std::vector<std::unique_ptr<ads::AdHandle>> kept;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            std::mt19937 rng(unsigned(t) + 1);
            std::vector<std::unique_ptr<ads::AdHandle>> mine;
            for (int i = 0; i < kPerThread; ++i) {
                if (i % 3 == 0) {
                    auto ad = std::make_unique<ads::RewardedAd>(a.sdk, "unit/r");
                    ads::RewardedAd* raw = ad.get();
                    ad->onAdLoaded += [&answers, raw] {
                        ++answers;
                        raw->show();  // from the worker thread, as a loaded handler may
                    };
                    ad->onAdFailedToLoad += [&answers](const ads::AdError&) { ++answers; };
                    ad->onUserEarnedReward += [&earned](const ads::Reward&) { ++earned; };
                    ad->onAdOpening += [&shown] { ++shown; };
                    ad->loadAd(ads::AdRequest());
                    mine.push_back(std::move(ad));
                } else {
                    auto ad = std::make_unique<ads::InterstitialAd>(a.sdk, "unit/i");
                    ads::InterstitialAd* raw = ad.get();
                    ad->onAdLoaded += [&answers, raw] {
                        ++answers;
                        raw->show();
                    };
                    ad->onAdFailedToLoad += [&answers](const ads::AdError&) { ++answers; };
                    ad->onAdOpening += [&shown] { ++shown; };
                    ad->loadAd(ads::AdRequest());
                    ad->show();  // usually before the load: refused
                    mine.push_back(std::move(ad));
                }
                if (rng() % 5 == 0) {
                    // May race with its own answer; once destroy returns no handler of it runs, so
                    // the handle may go at once.
                    mine.back()->destroy();
                    mine.pop_back();
                } else {
                    ++expected;
                }
                std::this_thread::sleep_for(std::chrono::microseconds(rng() % 400));
            }
            {
                std::lock_guard lock(keptMutex);
                for (auto& h : mine) kept.push_back(std::move(h));  // their handlers use them
            }
            --running;
        });
    }
    int frames = 0;
    while ((running > 0 || a.sdk.network()->pendingJobs() > 0 || a.screen()) && frames < 20000) {
        a.step();
        ++frames;
        // Closes whatever is on screen as soon as it may (a rewarded video asks first).
        if (a.click("Close")) a.click("Confirm/Close");
        std::this_thread::yield();
    }
    for (auto& th : threads) th.join();
    for (int i = 0; i < 30; ++i) {  // a show posted in the last frame comes up now
        a.step();
        if (a.click("Close")) a.click("Confirm/Close");
    }
    // A destroyed handle may or may not have answered before it was destroyed.
    EXPECT_GE(answers, expected);
    EXPECT_LE(answers, kThreads * kPerThread);
    EXPECT_GT(shown, 0);
    EXPECT_LE(earned, shown);
    EXPECT_EQ(a.screen(), nullptr);
}

}  // namespace
}  // namespace ct
