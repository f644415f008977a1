/*
 * Creates the persistent rating object, prepares the store address and handles the popup.
 * addAppRating fills the templates from game.json, start() combines the Android one with the
 * package id into url_, and Rate opens the result. If either part is empty, url_ stays empty and
 * Rate just closes the popup and warns.
 */
#include "game/services/app_rating.h"

#include "engine/core/game_object.h"
#include "engine/core/world.h"
#include "engine/device/device_service.h"
#include "engine/log/log.h"
#include "game/content/game_json.h"

namespace ct {

// Inserted ids are not scanned again, so an id containing "{0}" cannot loop. For example,
// "p?id={0}" with "a.b" gives "p?id=a.b".
std::string storePageAddress(const std::string& uriTemplate, const std::string& id) {
    std::string out;
    for (std::size_t i = 0; i < uriTemplate.size();) {
        if (uriTemplate.compare(i, 3, "{0}") == 0) {
            out += id;
            i += 3;
        } else {
            out += uriTemplate[i++];
        }
    }
    return out;
}

bool addAppRating(World& world, const GameJson& values, std::string& error) {
    if (world.registry().has<AppRating>()) return true;
    bool ok = true;
    world.batch([&] {
        GameObject& o = world.createObject("AppRating");
        auto& rating = o.addComponent<AppRating>();
        // The && chain stops at the first bad value, so `error` describes that one and later
        // fields keep their defaults.
        ok = values.read("AppRating", "AndroidRatingURI", rating.AndroidRatingURI, error) &&
             values.read("AppRating", "iOSRatingURI", rating.iOSRatingURI, error) &&
             values.read("AppRating", "iOSAppID", rating.iOSAppID, error);
    });
    return ok;
}

Ref<AppRating> AppRating::Instance(World& world) { return world.registry().get<AppRating>(); }

void AppRating::onCreate() {
    if (!claimSingleton<AppRating>()) return;
    world().dontDestroyOnLoad(gameObject());
}

void AppRating::start() {
    const std::string& id = device(world()).packageId();
    if (!AndroidRatingURI.empty() && !id.empty()) url_ = storePageAddress(AndroidRatingURI, id);
}

void AppRating::Open() {
    log::info("rating: asking the player to rate the app");
    if (RatingPopup) RatingPopup->setActive(true);
}

void AppRating::Rate() {
    // The player has answered: the popup goes, whether or not a page could be opened.
    if (RatingPopup) RatingPopup->setActive(false);
    if (url_.empty()) {
        log::warn("Unable to open URL, invalid OS");
        return;
    }
    device(world()).openUrl(url_);
}

void AppRating::inspect(Inspector& in) const {
    showFields(*this, in);
    in.field("url", FieldValue::of(url_));
}

}  // namespace ct
