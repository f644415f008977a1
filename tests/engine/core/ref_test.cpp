// Weak references: empty once their object is gone, never pointing at a newer object.
#include <gtest/gtest.h>

#include "engine/core/world.h"
#include "engine/log/log.h"
#include "tests/engine/core/test_components.h"

namespace ct {
namespace {

using test::kDt;

class Panel : public Component {
    CT_COMPONENT(Panel)
};
class Badge : public Component {
    CT_COMPONENT(Badge)
};

TEST(Ref, ReadsEmptyOnceItsObjectIsDestroyedAtTheEndOfTheFrame) {
    World world;
    GameObject& o = world.createObject("Panel");
    GameObject& child = world.createObject("Label", &o);
    Ref<GameObject> obj = o;
    Ref<GameObject> kid = child;
    Ref<Panel> panel = o.addComponent<Panel>();
    Ref<Component> asBase = panel;
    ASSERT_TRUE(obj && kid && panel && asBase);
    EXPECT_EQ(panel.get(), o.getComponent<Panel>());
    EXPECT_EQ(&panel->gameObject(), &o);
    world.destroy(o);
    EXPECT_TRUE(obj);  // until the frame ends
    world.step(kDt);
    for (bool empty : {obj.empty(), kid.empty(), panel.empty(), asBase.empty()}) EXPECT_TRUE(empty);
    EXPECT_EQ(panel.get(), nullptr);
    EXPECT_TRUE(panel == nullptr);
}

TEST(Ref, ObjectsOfAnUnloadedSceneAreNotLive) {
    log::setConsoleLevel(log::Level::Error);
    World world;
    world.registerScene("Menu", [](World& w) { w.createObject("Settings").addComponent<Panel>(); });
    world.registerScene("Game", [](World& w) { w.createObject("Board"); });
    world.loadSceneNow("Menu");
    Ref<Panel> settings = world.findObjectOfType<Panel>();
    Ref<GameObject> settingsObject = world.findByPath("Settings");
    ASSERT_TRUE(settings);
    world.loadScene("Game");
    EXPECT_TRUE(settings);  // the load happens at the end of the frame
    world.step(kDt);
    EXPECT_TRUE(settings.empty());
    EXPECT_TRUE(settingsObject.empty());
    world.loadSceneNow("Menu");  // a new panel in the same place is another object
    EXPECT_TRUE(settings.empty());
    EXPECT_NE(world.findObjectOfType<Panel>(), nullptr);
}

TEST(Ref, AStaleRefNeverAliasesAnObjectCreatedLater) {
    World world;
    std::vector<Ref<Panel>> stale;
    for (int i = 0; i < 50; ++i) stale.push_back(world.createObject("Old").addComponent<Panel>());
    for (auto& r : stale) world.destroy(r->gameObject());
    world.step(kDt);
    // Allocate plenty of same-sized objects, which tend to land where the old ones were.
    for (int i = 0; i < 200; ++i) world.createObject("New").addComponent<Panel>();
    for (const auto& r : stale) {
        EXPECT_TRUE(r.empty());
        EXPECT_EQ(r.get(), nullptr);
    }
}

TEST(Ref, CastsBetweenComponentTypes) {
    World world;
    GameObject& o = world.createObject("O");
    Ref<Component> base = o.addComponent<Panel>();
    EXPECT_NE(refCast<Panel>(base).get(), nullptr);
    EXPECT_TRUE(refCast<Badge>(base).empty());
    Ref<Panel> none;
    EXPECT_TRUE(refCast<Panel>(none).empty());
}

// The usual singleton: the first instance survives scene loads, a later duplicate removes itself.
class MusicPlayer : public Component {
    CT_COMPONENT(MusicPlayer)
public:
    static inline Ref<MusicPlayer> instance;
    void onCreate() override {
        if (instance) {
            world().destroy(gameObject());
            return;
        }
        instance = this;
        world().dontDestroyOnLoad(gameObject());
    }
};

TEST(Ref, SingletonSurvivesSceneReloadsAndItsDuplicatesAreDestroyed) {
    log::setConsoleLevel(log::Level::Error);
    MusicPlayer::instance.reset();
    {
        World world;
        world.registerScene("Main", [](World& w) {
            w.createObject("Music").addComponent<MusicPlayer>();
            w.createObject("Board");
        });
        world.loadSceneNow("Main");
        MusicPlayer* first = MusicPlayer::instance.get();
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(first->gameObject().path(), "DontDestroyOnLoad/Music");
        for (int reload = 0; reload < 3; ++reload) {
            world.loadScene("Main");
            test::stepFrames(world, 2);
            EXPECT_EQ(MusicPlayer::instance.get(), first);
            EXPECT_EQ(world.findObjectsOfType<MusicPlayer>(true).size(), 1u);
            EXPECT_EQ(world.findByPath("Music"), nullptr);  // the duplicate in the new scene is gone
            EXPECT_NE(world.findByPath("Board"), nullptr);
        }
    }
    EXPECT_TRUE(MusicPlayer::instance.empty());  // the world took its objects with it
}

}  // namespace
}  // namespace ct
