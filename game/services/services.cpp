/*
 * Sets up the long-lived services and configures the ads controller from game.json. addServices
 * first adds the audio manager and the save notice, which need nothing from the file, then loads
 * it and adds the rating part, and last creates whichever of the ads controller and the analytics
 * manager the registry lacks. readAdsSection fills a newly created controller, and a problem comes
 * back as false with its text in error.
 */
#include "game/services/services.h"

#include <utility>

#include "engine/core/game_object.h"
#include "engine/core/world.h"
#include "engine/ui/text.h"
#include "game/services/ads_controller.h"
#include "game/services/analytics_manager.h"
#include "game/services/app_rating.h"
#include "game/services/audio_manager.h"
#include "game/services/save_notice.h"
#include "game/content/game_json.h"

namespace ct {
namespace {

// Fills the controller's scene settings from the "AdsController" section of game.json.
bool readAdsSection(const GameJson& values, AdsController& c, std::string& error) {
    const char* section = "AdsController";
    std::pair<const char*, std::string*> ids[] = {
        {"Application_ID", &c.Application_ID},
        {"Banner_AdID", &c.Banner_AdID},
        {"QuickInterstitial_ID", &c.QuickInterstitial_ID},
        {"Interstital_ID", &c.Interstital_ID},
        {"HighCPM_InterstitalID", &c.HighCPM_InterstitalID},
        {"Rewarded_Interstital_AdID", &c.Rewarded_Interstital_AdID},
        {"Rewarded_AdID", &c.Rewarded_AdID},
        {"Native_AdID", &c.Native_AdID},
        {"AppOpen_ID", &c.AppOpen_ID}};
    // Stops at the first value that cannot be read; the fields earlier in the table are already
    // filled by then.
    for (auto& [key, field] : ids)
        if (!values.read(section, key, *field, error)) return false;
    std::string position;
    if (!values.read(section, "BannerPosition", position, error)) return false;
    // With no position configured the controller keeps the one it already has.
    if (position.empty()) return true;
    if (auto p = ads::adPositionNamed(position)) {
        c.BannerPosition = *p;
        return true;
    }
    error = values.file().string() + ": AdsController.BannerPosition must be one of ";
    const char* separator = "";
    for (const auto& entry : ads::kAdPositionNames) {
        error += separator;
        error += entry.first;
        separator = ", ";
    }
    return false;
}

}  // namespace

bool addServices(World& world, const std::filesystem::path& gameJson, std::string& error) {
    error.clear();
    addAudioManager(world);
    addSaveNotice(world);
    GameJson values;
    // The file is loaded on each call, even when both managers exist, because addAppRating takes
    // its values. A failure here returns before either manager is created.
    if (!values.load(gameJson, error) || !addAppRating(world, values, error)) return false;
    const bool haveAds = world.registry().has<AdsController>();
    const bool haveAnalytics = world.registry().has<AnalyticsManager>();
    if (haveAds && haveAnalytics) return true;
    // Carries the result out of the batch. A failed ads section does not stop the analytics
    // manager from being created.
    bool ok = true;
    world.batch([&] {
        if (!haveAds) {
            GameObject& o = world.createObject("AdsController");
            auto& ads = o.addComponent<AdsController>();
            ok = readAdsSection(values, ads, error);
            // The status line is kept on a text that no canvas draws: players never see it, the
            // driver reads it (inspect DontDestroyOnLoad/AdsController/Status).
            GameObject& status = world.createObject("Status", &o);
            ads.statusText = status.addComponent<Text>();
        }
        if (!haveAnalytics) world.createObject("AnalyticsManager").addComponent<AnalyticsManager>();
    });
    return ok;
}

}  // namespace ct
