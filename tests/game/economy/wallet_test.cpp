// The gem wallet: the gameplay wallet's cached credits, the counter's count-up display and clamp,
// and the shortage popup.
#include <gtest/gtest.h>

#include <limits>

#include "engine/core/game_object.h"
#include "engine/core/world.h"
#include "engine/store/prefs_service.h"
#include "engine/ui/text.h"
#include "game/economy/gem_wallet.h"

namespace ct {
namespace {

constexpr float kDt = 1.f / 60.f;

// The wallet and the counter work on the same "Currency" key but do not tell each other about
// changes. The wallet keeps a cached balance and sets its text at once; the counter moves its text
// towards the balance over several frames. Tests of the wallet can therefore check right after a
// call, while tests of the counter must step first.
struct WalletScene {
    World world;
    InGameCurrency* wallet = nullptr;
    Text* walletText = nullptr;
    GemsController* counter = nullptr;
    Text* counterText = nullptr;
    NotEnoughCurrencyPopup* popup = nullptr;
    Text* popupText = nullptr;

    explicit WalletScene(int balance, bool storeHasKey = true) {
        // Without the key the store is as on a first start, and stored() falls back to 0.
        if (storeHasKey) prefs(world).setInt("Currency", balance);
        world.batch([&] {
            GameObject& p = world.createObject("Popup");
            popup = &p.addComponent<NotEnoughCurrencyPopup>();
            popupText = &world.createObject("Message", &p).addComponent<Text>();
            popup->MessageText = popupText;
            // The amount that the popup's ad button credits; the popup test relies on it for 5 +
            // 40 = 45.
            popup->CurrencyToAddAfterRV = 40;
            // The popup starts hidden, so the wallet has to activate it before it can be seen.
            p.setActive(false);

            GameObject& w = world.createObject("Wallet");
            walletText = &w.addComponent<Text>();
            wallet = &w.addComponent<InGameCurrency>();
            wallet->currencyCountText = walletText;
            wallet->notEnoughCurrencyPopup = popup;

            GameObject& c = world.createObject("Counter");
            counterText = &c.addComponent<Text>();
            counter = &c.addComponent<GemsController>();
            counter->GemsCountText = counterText;
            counter->prefsString = "Currency";
        });
    }
    int stored() { return prefs(world).getInt("Currency", 0); }
    void step(int frames = 1) {
        for (int i = 0; i < frames; ++i) world.step(kDt);
    }
};

TEST(GemWallet, FreshInstallShowsZeroInBothDisplays) {
    WalletScene s(0, false);
    // 30 frames are 0.5 s, twice the length of the count-up, so the counter has settled.
    s.step(30);
    EXPECT_EQ(s.walletText->text, "0");
    EXPECT_EQ(s.counterText->text, "0");
    EXPECT_EQ(s.wallet->GetCurrency(), 0);
    EXPECT_EQ(s.counter->GetTotalGems(), 0);
}

TEST(GemWallet, CreditsAdvanceTheStoreAndTheTextTogether) {
    WalletScene s(7);
    for (int i = 1; i <= 10; ++i) {
        s.wallet->AddNewCurrency(1);
        EXPECT_EQ(s.stored(), 7 + i);
        // No frame is stepped between the credit and this check: the wallet's text does not wait
        // for an update.
        EXPECT_EQ(s.walletText->text, std::to_string(7 + i));
    }
}

TEST(GemWallet, CachedCreditOverwritesAForeignWriteWhileAddCurrencyRereads) {
    WalletScene s(100);
    s.wallet->AddNewCurrency(1);                // 101, cached
    prefs(s.world).setInt("Currency", 500);     // someone else writes the balance
    s.wallet->AddNewCurrency(1);                // works from the cache: the foreign write is lost
    EXPECT_EQ(s.stored(), 102);
    EXPECT_EQ(s.walletText->text, "102");

    prefs(s.world).setInt("Currency", 5);
    s.wallet->AddCurrency(25);  // re-reads first
    EXPECT_EQ(s.stored(), 30);
    EXPECT_EQ(s.walletText->text, "30");
    s.wallet->AddNewCurrency(1);  // and the cache followed it
    EXPECT_EQ(s.stored(), 31);
}

TEST(GemWallet, EnablingRefreshesTheCacheFromTheStore) {
    WalletScene s(10);
    prefs(s.world).setInt("Currency", 60);
    // Switching the object off and on runs its enabling again, which re-reads the balance. The
    // credit below then gives 60 + 2 = 62; from the old cache it would have been 12.
    s.wallet->gameObject().setActive(false);
    s.wallet->gameObject().setActive(true);
    EXPECT_EQ(s.walletText->text, "60");
    s.wallet->AddNewCurrency(2);
    EXPECT_EQ(s.stored(), 62);
}

TEST(GemWallet, WalletRemovalGoesNegativeCounterRemovalClampsAtZero) {
    WalletScene s(40);
    s.counter->RemoveGems(100);
    EXPECT_EQ(s.stored(), 0);

    // The clamp has just left 0 in the store, so the balance is put back for the wallet to start
    // from the same 40. 40 - 100 then gives -60, without a lower limit at zero.
    prefs(s.world).setInt("Currency", 40);
    s.wallet->RemoveCurrency(100);
    EXPECT_EQ(s.stored(), -60);
    EXPECT_EQ(s.walletText->text, "-60");
    EXPECT_EQ(s.wallet->GetCurrency(), -60);
}

TEST(GemWallet, SumsStopAtTheEdgeOfThirtyTwoBits) {
    WalletScene s(std::numeric_limits<int>::max() - 1);
    // The balance is one below the largest int, so adding 5 would overflow by 4; the sum stays at
    // the maximum and does not wrap to a negative number.
    s.wallet->AddNewCurrency(5);
    EXPECT_EQ(s.stored(), std::numeric_limits<int>::max());
    prefs(s.world).setInt("Currency", std::numeric_limits<int>::min() + 1);
    // The wallet's cache still holds the maximum here. Ending at the minimum shows that a removal
    // starts from the stored value and not from the cache, and that it stops at the lower edge
    // too.
    s.wallet->RemoveCurrency(5);
    EXPECT_EQ(s.stored(), std::numeric_limits<int>::min());
}

TEST(GemsCounter, CountsUpFromZeroWhenFirstEnabledAndEndsExactly) {
    WalletScene s(250);
    s.step(1);  // the count's first step
    const int first = std::stoi(s.counterText->text);
    EXPECT_LT(first, 250);
    int last = first;
    for (int i = 0; i < 14; ++i) {  // 0.25 s is 15 frames
        s.step();
        const int v = std::stoi(s.counterText->text);
        EXPECT_GE(v, last) << "the count only goes up";
        last = v;
    }
    // The loop ends at frame 15, which is 0.25 s on paper, but summed float steps can fall
    // slightly short. Two spare frames make sure that the count has finished.
    s.step(2);
    EXPECT_EQ(s.counterText->text, "250");
}

TEST(GemsCounter, RemovalCountsDownFromTheOldBalance) {
    WalletScene s(4);
    // The first count-up must be over before the removal, or the text would not start from 4.
    s.step(30);
    ASSERT_EQ(s.counterText->text, "4");
    s.counter->RemoveGems(10);
    // The store changes at once, clamped to 0, and only the text lags behind. One frame later it
    // may show any whole number from 4 down to 0.
    EXPECT_EQ(s.stored(), 0);
    s.step(1);
    const int mid = std::stoi(s.counterText->text);
    EXPECT_LE(mid, 4);
    EXPECT_GE(mid, 0);
    s.step(30);
    EXPECT_EQ(s.counterText->text, "0");
}

TEST(GemsCounter, LargeBalancesLandOnTheExactNumber) {
    // Above 2^24 a float cannot hold every whole number.
    WalletScene s(123456789);
    // The nearest float to 123456789 is 123456792, and the same holds for 123456790. A count that
    // ended on its float value would show 123456792 both times, so the last text has to come from
    // the whole number.
    s.step(30);
    EXPECT_EQ(s.counterText->text, "123456789");
    s.counter->AddGems(1);
    s.step(30);
    EXPECT_EQ(s.counterText->text, "123456790");
}

TEST(GemPopup, ShowsTheNeedAndItsButtonsCreditOrClose) {
    WalletScene s(5);
    s.wallet->ShowInsufficientCurrency(30);
    EXPECT_TRUE(s.popup->gameObject().activeSelf());
    EXPECT_EQ(s.popupText->text, "YOU NEED 30 GEMS TO PLAY THIS LEVEL.");
    // The credit reaches the wallet as well as the store: its text shows 45 without a frame in
    // between, and the popup closes itself.
    s.popup->OnWatchAdPressed();
    EXPECT_EQ(s.stored(), 45);
    EXPECT_EQ(s.walletText->text, "45");
    EXPECT_FALSE(s.popup->gameObject().activeSelf());

    // A need of 0 still opens the popup with its usual text. The OK button then closes it and
    // leaves the balance at 45.
    s.popup->Show(0);
    EXPECT_EQ(s.popupText->text, "YOU NEED 0 GEMS TO PLAY THIS LEVEL.");
    s.popup->OnOKPressed();
    EXPECT_FALSE(s.popup->gameObject().activeSelf());
    EXPECT_EQ(s.stored(), 45);
}

TEST(GemWallet, SecondWalletLeavesThePlaceToTheFirst) {
    WalletScene s(0);
    InGameCurrency* second = nullptr;
    s.world.batch([&] { second = &s.world.createObject("Wallet2").addComponent<InGameCurrency>(); });
    // The first wallet created keeps the place, and the second does not push it out.
    EXPECT_EQ(InGameCurrency::instance(s.world).get(), s.wallet);
    s.world.destroy(s.wallet->gameObject());
    s.step();
    EXPECT_FALSE(InGameCurrency::instance(s.world)) << "a gone wallet is not live, and the later one never claimed the place";
    (void)second;
}

}  // namespace
}  // namespace ct
