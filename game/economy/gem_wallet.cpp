/*
 * Keeps the gem balance in the settings store and shows it through two independent components and
 * a shortage popup. The gameplay wallet writes its text at once and holds a cached balance that
 * its per-gem credits build on, while the store and menu counter reads the stored value before
 * each change and animates its text from old to new. Both reach the same number only when the
 * counter's key is the wallet's key. They do not notify each other, so a write through one leaves
 * the other's text and cache as they were until it next refreshes.
 */
#include "game/economy/gem_wallet.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "engine/core/game_object.h"
#include "engine/core/world.h"
#include "engine/log/log.h"
#include "engine/store/prefs_service.h"
#include "engine/ui/text.h"
#include "game/save/prefs_manager.h"

namespace ct {

namespace {

// Balances are 32-bit in the store; sums past its range stop at the edge instead of wrapping.
int saturated(std::int64_t v) {
    // Callers must widen to 64 bits before adding, or the sum wraps before it gets here.
    // 2147483600 + 100 arrives as 2147483700 and is stored as 2147483647.
    return int(std::clamp<std::int64_t>(v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

int storedBalance(World& w, const std::string& key) { return prefs(w).getInt(key, prefs_keys::kFamilyFallback); }

}  // namespace

// ---------------------------------------------------------------- InGameCurrency

Ref<InGameCurrency> InGameCurrency::instance(World& world) { return world.registry().get<InGameCurrency>(); }

void InGameCurrency::onCreate() {
    provide<InGameCurrency>();  // a second wallet leaves the place to the first
}

// Also fills the cache that AddNewCurrency builds on. Before this the cache is 0, and a credit
// would replace the stored balance with the credited amount alone.
void InGameCurrency::onEnable() { DisplayCurrency(); }

int InGameCurrency::GetCurrency() const {
    return storedBalance(world(), prefs_keys::kCurrency.name);
}

void InGameCurrency::show(int balance) {
    if (currencyCountText) currencyCountText->text = std::to_string(balance);
}

void InGameCurrency::DisplayCurrency() {
    oldCurrency = GetCurrency();
    show(oldCurrency);
}

// With 100 cached and 150 since written by other code, a credit of 1 stores 101. Use AddCurrency
// where something else may have changed the balance.
void InGameCurrency::AddNewCurrency(int amount) {
    oldCurrency = saturated(std::int64_t(oldCurrency) + amount);
    prefs(world()).setInt(prefs_keys::kCurrency.name, oldCurrency);
    show(oldCurrency);
}

void InGameCurrency::AddCurrency(int count) {
    const int balance = saturated(std::int64_t(GetCurrency()) + count);
    prefs(world()).setInt(prefs_keys::kCurrency.name, balance);
    // The cache takes the new balance, not the one read before it: a later credit from the cache
    // would otherwise write these gems away again.
    oldCurrency = balance;
    show(balance);
}

// Reading the balance back after the write keeps the cache in step, so a later cached credit does
// not restore the spent gems. Removing 50 from 20 stores -30.
void InGameCurrency::RemoveCurrency(int count) {
    prefs(world()).setInt(prefs_keys::kCurrency.name, saturated(std::int64_t(GetCurrency()) - count));
    DisplayCurrency();
}

// The popup is optional: without one the shortage is only logged, and the balance is untouched
// either way.
void InGameCurrency::ShowInsufficientCurrency(int required) {
    if (!notEnoughCurrencyPopup) {
        log::warn("wallet: no popup to show a shortage of " + std::to_string(required) + " gems");
        return;
    }
    notEnoughCurrencyPopup->Show(required);
}

void InGameCurrency::inspect(Inspector& in) const {
    in.field("oldCurrency", FieldValue::of(oldCurrency));
    in.field("currencyCountText", FieldValue::object(currencyCountText ? &currencyCountText->gameObject() : nullptr));
    in.field("notEnoughCurrencyPopup",
             FieldValue::object(notEnoughCurrencyPopup ? &notEnoughCurrencyPopup->gameObject() : nullptr));
}

// ---------------------------------------------------------------- GemsController

int GemsController::GetTotalGems() const { return storedBalance(world(), prefsString); }

// oldGems is 0 on a new component, so the first display counts up from 0. Enabling it again
// replays the last change, because oldGems keeps the balance from before that change.
void GemsController::onEnable() { UpdateUI(); }

// oldGems must be read before the write: UpdateUI takes it as the start of the count and reads the
// end from the store.
void GemsController::AddGems(int count) {
    oldGems = GetTotalGems();
    prefs(world()).setInt(prefsString, saturated(std::int64_t(oldGems) + count));
    UpdateUI();
}

void GemsController::RemoveGems(int count) {
    oldGems = GetTotalGems();
    // Removing 300 from 100 stores 0. The outer clamp matters for a negative count, which adds
    // gems and could pass the upper edge.
    prefs(world()).setInt(prefsString, saturated(std::max<std::int64_t>(0, std::int64_t(oldGems) - count)));
    UpdateUI();
}

// Only the text is animated; the new balance is already stored when this runs, so stopping the
// count early loses no gems.
void GemsController::UpdateUI() {
    const std::int64_t from = oldGems;
    const std::int64_t to = GetTotalGems();
    if (count_) count_.kill();  // a newer count replaces one still running
    Ref<Text> text = GemsCountText;
    // Both ends are captured by value, so a later change to oldGems cannot bend a running count.
    // The text is held as a Ref and tested at each step, since it may go away during the count.
    auto begin = [from, to, text]() -> std::function<void(float)> {
        return [from, to, text](float t) {
            // In double: a float cannot hold every 32-bit balance, and the last step lands exactly.
            const double v = t >= 1.f ? double(to) : double(from) + double(to - from) * double(t);
            // Fractions are cut toward zero: from 100 to 250, t = 0.25 gives 137.5 and shows 137.
            if (text) text->text = std::to_string(std::int64_t(std::trunc(v)));
        };
    };
    count_ = tweens(world()).custom(&gameObject(), kCountSeconds, begin).owner(*this);
}

void GemsController::inspect(Inspector& in) const {
    in.field("GemsCountText", FieldValue::object(GemsCountText ? &GemsCountText->gameObject() : nullptr));
    in.field("prefsString", FieldValue::of(prefsString));
    in.field("oldGems", FieldValue::of(oldGems));
}

// ---------------------------------------------------------------- NotEnoughCurrencyPopup

std::string NotEnoughCurrencyPopup::message(int required) {
    return "YOU NEED " + std::to_string(required) + " GEMS TO PLAY THIS LEVEL.";
}

void NotEnoughCurrencyPopup::Show(int required) {
    gameObject().setActive(true);
    if (MessageText) MessageText->text = message(required);
}

// The popup closes even when there is no wallet; the gems are then not credited and a warning is
// logged.
void NotEnoughCurrencyPopup::OnWatchAdPressed() {
    if (auto wallet = InGameCurrency::instance(world()))
        wallet->AddCurrency(CurrencyToAddAfterRV);
    else
        log::warn("gem popup: no wallet in the scene to credit " + std::to_string(CurrencyToAddAfterRV) + " gems");
    gameObject().setActive(false);
}

void NotEnoughCurrencyPopup::OnOKPressed() { gameObject().setActive(false); }

void NotEnoughCurrencyPopup::inspect(Inspector& in) const {
    in.field("MessageText", FieldValue::object(MessageText ? &MessageText->gameObject() : nullptr));
    in.field("CurrencyToAddAfterRV", FieldValue::of(CurrencyToAddAfterRV));
}

}  // namespace ct
