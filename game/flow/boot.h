#pragma once
// The boot scene's loader and the holder that survives every scene load.
//
// SceneLoader fills the loading bar over about a second of game time, then enters the game: on the
// very first run straight into level 1 of "OfflineGameplay" (no menu, no banner); on every later
// run the banner is asked for and the menu "main" is loaded.
#include "engine/core/component.h"
#include "engine/core/fields.h"
#include "engine/core/ref.h"

namespace ct {

class Image;
class World;

class SceneLoader : public Component {
    CT_COMPONENT(SceneLoader)
    CT_INSPECTED(SceneLoader)
public:
    static constexpr float kFirstWait = 0.5f;  // game seconds before the bar moves

    CT_FIELD(bool, InappInitialized, false);  // set by OnInappInitialized; nothing waits for it
    CT_FIELD(Ref<Image>, LoadingFiller);      // the bar, fill 0..1
    CT_FIELD(float, fakeDelay, 1.f);          // scene value; the boot sequence does not use it
    CT_FIELDS_END

    void OnInappInitialized() { InappInitialized = true; }
    Routine Boot();

    void start() override;
};

// The holder of long-lived objects: the first one created keeps itself across scene loads, a later
// one destroys its own object.
class PersistantObjects : public Component {
    CT_COMPONENT(PersistantObjects)
public:
    static Ref<PersistantObjects> Instance(World& world);
    void onCreate() override;
};

}  // namespace ct
