#include "apps/candytubes/launch.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>

#include "engine/app/app_control.h"
#include "engine/app/assets_dir.h"
#include "engine/core/asset_folder.h"
#include "game/content/app_identity.h"
#include "game/online/online_connection.h"
#include "engine/app/demo_scene.h"
#include "engine/app/launch_options.h"
#include "engine/device/device_service.h"
#include "engine/store/prefs_service.h"
#include "engine/core/world.h"
#include "engine/device/device.h"
#include "engine/log/log.h"
#include "engine/store/data_dir.h"
#include "engine/store/open_store.h"
#include "game/save/merge_saves.h"
#include "game/scenes/game_scenes.h"
#include "platform/ads/ads_sdk.h"
#include "platform/analytics/analytics_report.h"
#include "platform/analytics/analytics_sdk.h"
#ifdef CT_HAVE_SDL
#include "frontend/sdl/sdl_frontend.h"
#endif

namespace ct {
namespace {

// Start-up failures: one line on stderr (whatever the console log level), exit code 2.
int cannotStart(const std::string& why) {
    std::fprintf(stderr, "candytubes: %s\n", why.c_str());
    return 2;
}

std::unique_ptr<Frontend> openWindow(const LaunchConfig& c, Device& device, std::string& error) {
#ifdef CT_HAVE_SDL
    SdlOptions options;
    options.device = &device;
    options.fontPath = c.font;
    options.width = c.width;
    options.height = c.height;
    return createSdlFrontend(options, error);
#else
    (void)c;
    (void)device;
    error = "this build has no window (the SDL front end was not built)";
    return nullptr;
#endif
}

// --analytics-report: the level funnel of the analytics file in `dataDir`.
int printAnalyticsReport(const std::filesystem::path& dataDir) {
    const std::filesystem::path file = analytics::analyticsFile(dataDir);
    std::error_code ec;
    if (!std::filesystem::exists(file, ec)) {
        std::printf("No analytics events yet: %s does not exist.\n", file.string().c_str());
        return 0;
    }
    std::ifstream in(file);
    if (!in) return cannotStart("cannot read " + file.string());
    std::printf("%s", analytics::formatFunnel(analytics::readFunnel(in)).c_str());
    return 0;
}

}  // namespace

// The data folder's lock and the store outlive the world that writes to them, so the last change
// is saved (and checked) after every object is gone.
struct HeldData {
    DataDirResult dir;
    std::unique_ptr<SettingsStore> store;
};

static int runGame(const LaunchConfig& c, HeldData& held) {
    App::configureLogging(c.app);

    if (c.analyticsReport)  // reads only: no folder is made for it
        return printAnalyticsReport(c.dataDir.empty() ? defaultDataDir() : std::filesystem::path(c.dataDir));
    held.dir = prepareDataDir(c.dataDir.empty() ? defaultDataDir() : std::filesystem::path(c.dataDir));
    const DataDirResult& dir = held.dir;
    if (!dir.ok) return cannotStart(dir.error);
    OpenedStore opened = openSettingsStore(dir, &prefs_keys::bestOfBoth);
    if (!opened.store) return cannotStart(opened.error);
    if (!dir.warning.empty()) log::warn(dir.warning);
    if (!opened.notice.empty()) log::warn(opened.notice);  // another game holds the folder
    held.store = std::move(opened.store);

    DeviceConfig deviceConfig;
    deviceConfig.dataDir = dir.path;
    deviceConfig.packageId = app::kPackageId;
    deviceConfig.seed = c.seed;
    if (!c.reachability.empty()) deviceConfig.reachability = parseReachability(c.reachability);
    deviceConfig.launchUrls = !c.app.headless && !c.app.driver;  // automated runs never start a browser
    Device device(deviceConfig);
    log::info("data in " + dir.path.string());

    World world;
    // The screen is the size asked for, headless too: cameras and taps see what a window of it shows.
    world.screenWidth = c.width;
    world.screenHeight = c.height;
    world.safeArea = {c.safeArea[0], c.safeArea[1], c.safeArea[2], c.safeArea[3]};
    world.service<Prefs>().attach(held.store.get());
    world.service<DeviceServices>().attach(&device);
    LaunchOptions& launchOpts = world.service<LaunchOptions>();
    if (!c.server.empty()) {  // checked here so a typo stops the start
        std::string why;
        if (parseServerList(c.server, why).empty()) return cannotStart("--server: " + why);
    }
    launchOpts.server = c.server;
    launchOpts.ads = c.ads;
    launchOpts.headless = c.app.headless;
    launchOpts.driver = c.app.driver;
    launchOpts.realTime = !c.app.headless && !c.app.driver;
    // The local test-ad network and the analytics file, before any scene asks for them.
    ads::NetworkSettings adSettings;
    adSettings.mode = ads::parseFillMode(c.ads).value_or(ads::FillMode::Fill);
    adSettings.fillRate = c.adFillRate;
    adSettings.loadDelay = c.adDelay;
    if (c.seed) adSettings.seed = *c.seed;
    if (std::string why = ads::validate(adSettings); !why.empty()) return cannotStart(why);
    ads::adsSdk(world).configure(adSettings);
    analytics::analyticsSdk(world).setOutput(analytics::analyticsFile(dir.path));

    GameOptions game;
    game.assetsDir =
        findAssetsDir(c.assets, std::getenv("CANDYTUBES_ASSETS"), executableDir(), CT_SOURCE_DATA_DIR);
    world.service<AssetFolder>().root = game.assetsDir;
    game.level = c.level;
    game.bot = c.bot;
    game.recordLevel = c.recordLevel;
    std::string error;
    std::string start = registerGameScenes(world, game, error);
    if (!error.empty()) return cannotStart(error);
    std::string demo = registerDemoScene(world);
    if (start.empty() || c.demo) start = demo;
    if (!c.scene.empty()) {
        if (!world.hasScene(c.scene)) return cannotStart("--scene: no scene named '" + c.scene + "'");
        start = c.scene;
    }

    std::unique_ptr<Frontend> frontend;
    if (!c.app.headless) {
        frontend = openWindow(c, device, error);
        if (!frontend)
            return cannotStart(error.find("--headless") == std::string::npos
                                   ? error + " (hint: run with --headless)"
                                   : error);
    }

    world.loadSceneNow(start);
    App app(world, c.app, std::move(frontend));
    return app.run();
}

int launch(const LaunchConfig& c) {
    HeldData held;
    int code = runGame(c, held);
    // The game ran but some of its progress is not on the disk: say so, and exit 3 so scripts see it.
    if (held.store && !held.store->flush()) {
        const std::size_t n = held.store->unsavedKeys();
        std::fprintf(stderr, "candytubes: %zu %s not saved: %s\n", n, n == 1 ? "setting was" : "settings were",
                     held.store->lastError().c_str());
        if (code == 0) code = 3;
    }
    return code;
}

}  // namespace ct
