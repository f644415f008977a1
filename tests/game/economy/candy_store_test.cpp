// The candy store: what the buy button draws and charges, its interactable rule and the shake.
#include <gtest/gtest.h>

#include <vector>

#include "engine/core/game_object.h"
#include "engine/core/world.h"
#include "engine/log/log.h"
#include "engine/store/prefs_service.h"
#include "engine/ui/button.h"
#include "engine/ui/image.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/text.h"
#include "game/economy/candy_store.h"
#include "game/economy/gem_wallet.h"

namespace ct {
namespace {

// A store screen built by hand in its own world. The pointers refer to objects that w owns and are
// usable only while those objects live. Candy ids match positions in items, so items[2] is candy
// 2.
struct StoreWorld {
    World w;
    Store* store = nullptr;
    GemsController* gems = nullptr;
    std::vector<StoreItem*> items;
    RectTransform* adButton = nullptr;
    Button* buy = nullptr;

    explicit StoreWorld(std::vector<int> prices, int balance = 0, std::vector<int> owned = {}) {
        log::setConsoleLevel(log::Level::Error);
        // Balance and unlock keys are saved before any component exists, so whichever component
        // reads them first already finds the test's values.
        prefs(w).setInt("Currency", balance);
        for (int id : owned) prefs(w).setInt("CandyUnlocked_" + std::to_string(id), 1);
        w.batch([&] {
            GameObject& screen = w.createObject("Store");
            GameObject& counter = w.createObject("Gems", &screen);
            gems = &counter.addComponent<GemsController>();
            gems->prefsString = "Currency";
            gems->GemsCountText = w.createObject("Text", &counter).addComponent<Text>();
            store = &screen.addComponent<Store>();
            for (std::size_t i = 0; i < prices.size(); ++i) {
                GameObject& o = w.createObject("Candy" + std::to_string(i), &screen);
                StoreItem& item = o.addComponent<StoreItem>();
                item.candyID = int(i);
                item.candyPrice = prices[i];
                item.Lockedimage = &w.createObject("Lock", &o);
                item.CandyImage = &w.createObject("Picture", &o);
                item.candyShadow = w.createObject("Shadow", &o).addComponent<Image>();
                store->items.emplace_back(&item);
                items.push_back(&item);
            }
            GameObject& ad = w.createObject("AdButton", &screen);
            adButton = &ad.addComponent<RectTransform>();
            // A place other than 0, so a shake that ended at the origin instead of the button's
            // own position would be noticed.
            adButton->anchoredPosition = {150.f, 0.f};
            store->AdButton = adButton;
            buy = &w.createObject("Buy", &screen).addComponent<Button>();
            store->buyButton = buy;
            store->buyButtonText = buy->gameObject().addComponent<Text>();
            store->messageText = w.createObject("Message", &screen).addComponent<Text>();
        });
        step(1);
    }
    void step(int frames) {
        for (int i = 0; i < frames; ++i) w.step(1.f / 60.f);
    }
    int balance() { return prefs(w).getInt("Currency", 0); }
};

TEST(CandyStore, CandyZeroIsAlwaysOwnedAndTheRestStartLocked) {
    StoreWorld s({0, 100, 100});
    EXPECT_TRUE(s.items[0]->isUnlocked);
    EXPECT_FALSE(s.items[0]->Lockedimage->activeSelf());
    // Colour 0 in all four channels, alpha included, makes the shadow invisible on an owned candy;
    // a locked one has it opaque white.
    EXPECT_EQ(s.items[0]->candyShadow->color, glm::vec4(0.f));
    for (int i : {1, 2}) {
        EXPECT_FALSE(s.items[std::size_t(i)]->isUnlocked);
        EXPECT_TRUE(s.items[std::size_t(i)]->Lockedimage->activeSelf());
        EXPECT_EQ(s.items[std::size_t(i)]->candyShadow->color, glm::vec4(1.f));
    }
}

TEST(CandyStore, BuyingUnlocksADrawnCandyChargesItsPriceAndStoresTheKeyFirst) {
    // The draw decides which candy is bought first, so the test looks it up afterwards. Either
    // order works: 200 - 40 = 160 still pays for the 60, 200 - 60 = 140 still pays for the 40, and
    // both end at 100.
    StoreWorld s({0, 40, 60}, 200);
    s.store->UnlockCandy();
    int bought = -1;
    for (int i : {1, 2})
        if (s.items[std::size_t(i)]->isUnlocked) bought = i;
    ASSERT_NE(bought, -1);
    EXPECT_EQ(s.w.service<Prefs>().store().getInt("CandyUnlocked_" + std::to_string(bought), 0), 1);
    EXPECT_EQ(s.balance(), 200 - s.items[std::size_t(bought)]->candyPrice);
    s.store->UnlockCandy();  // the other one
    EXPECT_TRUE(s.items[1]->isUnlocked && s.items[2]->isUnlocked);
    EXPECT_EQ(s.balance(), 100);
    EXPECT_TRUE(s.buy->interactable);  // not re-examined after a purchase
    s.store->UnlockCandy();            // nothing left: nothing happens
    EXPECT_EQ(s.balance(), 100);
}

TEST(CandyStore, TheBuyButtonIsDisabledOneTenthAfterOpeningWhenEverythingIsOwned) {
    StoreWorld s({0, 10}, 0, {1});
    // Building the world already ran one frame, so closing and opening the store starts the delay
    // afresh.
    s.store->gameObject().setActive(false);
    s.store->gameObject().setActive(true);
    EXPECT_TRUE(s.buy->interactable);
    // Six frames are 0.1 s to within rounding and could fall on either side of the check; the
    // seventh is clearly past it.
    s.step(7);  // 0.117 s
    EXPECT_FALSE(s.buy->interactable);
}

TEST(CandyStore, TooDearShakesTheAdButtonBackToItsPlaceAndChangesNothing) {
    StoreWorld s({0, 100}, 90);
    s.store->UnlockCandy();
    std::vector<float> xs;
    // Eighteen frames are 0.3 s, sampled one by one: the swing has to pass 4 units on both sides
    // of 150, and a look at the last frame alone would miss a button that never moved.
    for (int i = 0; i < 18; ++i) {
        s.step(1);
        xs.push_back(s.adButton->anchoredPosition.x);
    }
    EXPECT_EQ(s.balance(), 90);
    EXPECT_FALSE(s.items[1]->isUnlocked);
    EXPECT_EQ(s.store->messageText->text, "Not enough gems: 100 needed") << "the refusal says why";
    EXPECT_FLOAT_EQ(xs.back(), 150.f);
    EXPECT_LT(*std::min_element(xs.begin(), xs.end()), 146.f);
    EXPECT_GT(*std::max_element(xs.begin(), xs.end()), 154.f);
}

TEST(CandyStore, TheBuyButtonShowsThePriceRangeOfWhatIsStillLocked) {
    // The locked prices are out of order, so the range 100-300 has to come from a search for both
    // ends; candy 0 is owned and its price of 0 must not count. 1000 gems cover all three, 550 in
    // all.
    StoreWorld s({0, 300, 100, 150}, 1000);
    s.step(7);  // the check 0.1 s after opening
    EXPECT_EQ(s.store->buyButtonText->text, "BUY RANDOM CANDY 100-300 GEMS");
    s.store->UnlockCandy();
    s.store->UnlockCandy();
    int left = 0;
    for (std::size_t i = 1; i < 4; ++i)
        if (!s.items[i]->isUnlocked) left = s.items[i]->candyPrice;
    EXPECT_EQ(s.store->buyButtonText->text, "BUY RANDOM CANDY " + std::to_string(left) + " GEMS");
    s.store->UnlockCandy();
    EXPECT_EQ(s.store->buyButtonText->text, "BUY RANDOM CANDY");
}

TEST(CandyStore, FreeGemsComeOnlyFromAWatchedAd) {
    StoreWorld s({0, 100}, 20);
    s.store->OnGetGemsPressed();  // no ad to show in this world
    s.step(30);
    EXPECT_EQ(s.balance(), 20) << "nothing for pressing";
    EXPECT_EQ(s.store->messageText->text, Store::kAdNotReady);
    EXPECT_EQ(s.w.registry().find<RewardedGrantSink>(), s.store) << "the open store takes the reward";
    s.w.registry().find<RewardedGrantSink>()->RewardedGranted();  // the ad was watched to its end
    s.step(30);
    // 20 + 150: the watched ad pays 150 gems.
    EXPECT_EQ(s.balance(), 170);
    s.store->gameObject().setActive(false);
    EXPECT_EQ(s.w.registry().find<RewardedGrantSink>(), nullptr) << "a closed store takes no reward";
}

TEST(CandyStore, TheDrawRepeatsOnEveryLaunchAndCoversEveryIndex) {
    // Two stores outside any world, each starting its draws from the same fixed seed, must give
    // the same sequence.
    Store a, b;
    std::vector<int> seen(5, 0);
    for (int i = 0; i < 200; ++i) {
        const int x = a.drawIndex(5);
        EXPECT_EQ(x, b.drawIndex(5));
        ++seen[std::size_t(x)];
    }
    // 200 draws over 5 indexes average 40 each, so more than 10 is a loose bound, and with a fixed
    // seed the outcome is the same on every run.
    for (int n : seen) EXPECT_GT(n, 10);
    EXPECT_EQ(Store::randomizerSeed(), 20u);
}

}  // namespace
}  // namespace ct
