#pragma once
// Small widgets that screens use as they are. Each works only on its own object and the references
// set on it.
#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/ref.h"

namespace ct {

class Image;
class Text;

// Keeps a caption at "LEVEL " + the saved level, read from the store every frame.
class CurrentLevelText : public Component {
    CT_COMPONENT(CurrentLevelText)
public:
    Ref<Text> currentLevelText;  // may be unset: then nothing happens

    void update() override;
    void inspect(Inspector& in) const override;
};

// Remembers the text widget of its own object (nothing writes through it yet).
class GemsText : public Component {
    CT_COMPONENT(GemsText)
public:
    Text* text() const { return gemsText.get(); }
    void onCreate() override;
    void inspect(Inspector& in) const override;

private:
    Ref<Text> gemsText;
};

// A cover that shows for 2 s of game time each time its object is enabled; it sets the time scale
// to 1 first so a paused game cannot keep it up.
class blackPanel : public Component {
    CT_COMPONENT(blackPanel)
public:
    static constexpr float kShowSeconds = 2.f;
    Ref<GameObject> panel;

    void panelActive();  // hides the cover
    void onEnable() override;
    void inspect(Inspector& in) const override;
};

// Switches its own object off `time` game seconds after each enabling; switching it off earlier
// cancels the pending call, so the next enabling waits the full time again.
class DisableAfterTime : public Component {
    CT_COMPONENT(DisableAfterTime)
public:
    float time = 1.f;  // seconds

    void disable();
    void onEnable() override;
    void onDisable() override;
    void inspect(Inspector& in) const override;
};

// Turns its object about its own z axis; the sign of the speed gives the direction.
class rotateLoadingIcon : public Component {
    CT_COMPONENT(rotateLoadingIcon)
public:
    float RotationSpeed = 180.f;  // degrees per second

    void update() override;
    void inspect(Inspector& in) const override;
};

// Shows one of its backgrounds, drawn at random each time it is enabled.
class SkyboxColorChanger : public Component {
    CT_COMPONENT(SkyboxColorChanger)
public:
    std::vector<std::string> Backgrounds;  // sprite names; with none it leaves Render alone
    Ref<Image> Render;

    void onEnable() override;
    void inspect(Inspector& in) const override;
};

}  // namespace ct
