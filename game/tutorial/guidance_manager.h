#pragma once
// The level-1 tutorial. GuidanceManager decides at level start whether to guide (only on the
// first offline level), announces it through the world's guidance announcement, and hides or
// shows the banner. Guidance_PopUp is the overlay: an animated hand over the board that switches
// between "Pick" and "Drop" as the player taps tubes, hiding the screen's interface until it closes
// after totalGuidanceState taps. It only watches the taps: the level handles them as usual.
#include <vector>

#include "engine/core/component.h"
#include "engine/core/fields.h"
#include "engine/core/ref.h"

namespace ct {

class Animator;
class CylinderHandeler;
class GameObject;
class Guidance_PopUp;
class World;

class GuidanceManager : public Component {
    CT_COMPONENT(GuidanceManager)
    CT_INSPECTED(GuidanceManager)
public:
    CT_FIELD(Ref<Guidance_PopUp>, _guidancePopUp);  // the scene's overlay, set by addGuidance
    CT_FIELDS_END

    bool isLevelBeginner() const;  // the saved level is 1

    void start() override;
};

class Guidance_PopUp : public Component {
    CT_COMPONENT(Guidance_PopUp)
    CT_INSPECTED(Guidance_PopUp)
public:
    CT_FIELD(Ref<GameObject>, canvas);                      // the screen's regular interface
    CT_FIELD(int, currentGuidanceState, 0);                 // 0: the next tap starts "Drop", 1: "Pick"
    CT_FIELD(int, totalMoves, 0);                           // taps on tubes since the overlay opened
    CT_FIELD(std::vector<int>, specificCylinerIDSequence);  // authored tube ids, one per guided tap
    CT_FIELD(int, totalGuidanceState, 4);                   // taps the overlay lasts
    CT_FIELD(Ref<Animator>, levelGuidanceAnimator);         // the hand of the current level
    CT_FIELD(int, cylinderMask, 1 << 8);                    // physics layers of the touch ray (tubes)
    CT_FIELD(Ref<CylinderHandeler>, mHandler);              // the last tube tapped while open
    CT_FIELDS_END

    static constexpr float kTouchRayLength = 100.f;  // world units

    int SpecificSequenceCylinder() const;  // the authored id for the next tap (-1 past the end)
    int currentLevelIs() const;
    void ShowGuidance(bool state);

    void onEnable() override;
    void onDisable() override;
    void update() override;

private:
    void close();
};

// The tutorial of the scene being built: the manager and the overlay "Guidance" with one child per
// guided level ("Level1" with its hand animator "guidance_level1" and the "Hand" sprite). `canvas`
// is the screen's interface that the overlay hides while it shows. The manager gets its overlay by
// Ref here rather than searching the scene for it.
GuidanceManager& addGuidance(World& world, GameObject* canvas);

}  // namespace ct
