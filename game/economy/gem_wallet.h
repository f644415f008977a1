#pragma once
// The gem wallet: one integer balance in the settings store under "Currency", and the three small
// components that show and change it.
//
//   InGameCurrency          the gameplay scene's wallet; the level-complete panel credits through it,
//                           one call per counted gem, from a cached balance.
//   GemsController          a counter for the store and the menu: adds, removes (never below 0) and
//                           counts its text from the old balance to the new one.
//   NotEnoughCurrencyPopup  "YOU NEED n GEMS TO PLAY THIS LEVEL." with a watch-ad and an OK button.
#include <string>

#include "engine/core/component.h"
#include "engine/core/ref.h"
#include "engine/tween/tweens.h"

namespace ct {

class Text;
class NotEnoughCurrencyPopup;

class InGameCurrency : public Component {
    CT_COMPONENT(InGameCurrency)
public:
    Ref<Text> currencyCountText;                    // shows the balance
    Ref<NotEnoughCurrencyPopup> notEnoughCurrencyPopup;  // opened on a shortage

    // The wallet of the current scene: the first live one created.
    static Ref<InGameCurrency> instance(World& world);

    // Credits `amount` on top of the cached balance, writes it and shows it; does not re-read the
    // store, so a foreign write between two credits is overwritten by the next one.
    void AddNewCurrency(int amount);
    // Re-reads the balance, writes balance + count, shows it and caches it.
    void AddCurrency(int count);
    // Writes balance - count, with no lower bound, and refreshes the display.
    void RemoveCurrency(int count);
    int GetCurrency() const;  // the stored balance (0 when absent)
    void ShowInsufficientCurrency(int required);

    int cachedBalance() const { return oldCurrency; }

    void onCreate() override;
    void onEnable() override;
    void inspect(Inspector& in) const override;

private:
    void DisplayCurrency();  // the text and the cache take the stored balance
    void show(int balance);
    int oldCurrency = 0;
};

class GemsController : public Component {
    CT_COMPONENT(GemsController)
public:
    static constexpr float kCountSeconds = 0.25f;  // game seconds of the count-up display

    Ref<Text> GemsCountText;  // the animated balance
    std::string prefsString;  // settings key of the balance ("Currency" shares the level rewards)

    int GetTotalGems() const;
    void AddGems(int count);
    void RemoveGems(int count);  // clamps at 0

    void onEnable() override;
    void inspect(Inspector& in) const override;

private:
    void UpdateUI();  // counts the text from oldGems to the stored balance
    int oldGems = 0;
    TweenHandle count_;
};

class NotEnoughCurrencyPopup : public Component {
    CT_COMPONENT(NotEnoughCurrencyPopup)
public:
    Ref<Text> MessageText;
    int CurrencyToAddAfterRV = 0;  // gems the watch-ad button credits

    void Show(int required);  // activates the popup with the message for `required` gems
    void OnWatchAdPressed();  // credits CurrencyToAddAfterRV to the scene's wallet, closes
    void OnOKPressed();       // closes

    static std::string message(int required);  // "YOU NEED 30 GEMS TO PLAY THIS LEVEL."
    void inspect(Inspector& in) const override;
};

}  // namespace ct
