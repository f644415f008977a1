#pragma once
// AppRating: the persistent rate-the-app component. Builds the store page address of the app from
// its package id when it starts, shows its popup on request and opens the page from the popup.
#include <string>

#include "engine/core/component.h"
#include "engine/core/fields.h"
#include "engine/core/ref.h"

namespace ct {

class GameObject;
class World;

class AppRating : public Component {
    CT_COMPONENT(AppRating)
    CT_INSPECTED(AppRating)
public:
    static Ref<AppRating> Instance(World& world);  // the live rating component

    // Store page templates, "{0}" standing for the package id (Android) or the numeric app id
    // (iOS, unused here). Configuration: data/game.json, section "AppRating".
    CT_FIELD(std::string, AndroidRatingURI);
    CT_FIELD(std::string, iOSRatingURI);
    CT_FIELD(std::string, iOSAppID);
    CT_FIELD(Ref<GameObject>, RatingPopup);  // the popup, shown by Open
    CT_FIELDS_END

    void Open();  // logs and shows the popup
    void Rate();  // closes the popup and opens the store page (warns and opens nothing before the address is built)

    const std::string& url() const { return url_; }
    void onCreate() override;
    void start() override;

private:
    std::string url_;  // built at start
};

// The persistent rating object, its template from the "AppRating" section of game.json (nothing when
// one exists). False with `error` on a bad value.
class GameJson;
bool addAppRating(World& world, const GameJson& values, std::string& error);

// The template with every "{0}" replaced by `id`.
std::string storePageAddress(const std::string& uriTemplate, const std::string& id);

}  // namespace ct
