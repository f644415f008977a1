#pragma once
// BallHandeler: one coloured candy of a level. It shows its colour's sprite, names its object after the
// colour, and while lifted probes every frame for the tube behind it (the drop target of a drag).
#include <string>
#include <vector>

#include <glm/vec3.hpp>

#include "engine/core/component.h"
#include "engine/core/fields.h"
#include "engine/core/ref.h"
#include "game/board/color_picker.h"

namespace ct {

class CylinderHandeler;
class LevelController;
class SpriteRenderer;

class BallHandeler : public Component {
    CT_COMPONENT(BallHandeler)
public:
    static constexpr float kProbeLength = 1000.f;  // world units

    // --- data (declaration order of the authored data; shown by inspect) ---
    CT_INSPECTED(BallHandeler)
    CT_FIELD(int, ballID, 0);                           // identity within the level; recorded drops name it
    CT_FIELD(std::vector<std::string>, ballSprites);    // one sprite name per colour, indexed by BallColor
    CT_FIELD(Ref<SpriteRenderer>, ballSpriteRenderer);  // the renderer on the candy's object, found on enable
    CT_FIELD(ColorPicker::Colors, BallColor, ColorPicker::Colors::c_1);
    CT_FIELD(Ref<CylinderHandeler>, ReachedCylinder);      // while lifted: the tube the probe finds, or none
    CT_FIELD(Ref<CylinderHandeler>, BelongsToCylinder);    // the tube whose stack holds the candy
    CT_FIELD(int, cylinderMask, 0);                        // physics layers the probe considers
    CT_FIELD(glm::vec3, RaycastDirectionOffset, 0.f);      // added to the camera-derived probe direction
    CT_FIELD(glm::vec3, RaycastDirectionOffsetDown, 0.f);  // authored; not read
    CT_FIELD(Ref<LevelController>, LC);    // owning level, taken from the parent tube on enable
    CT_FIELD(bool, isPicked, false);       // lifted; the probe runs while true
    CT_FIELD(float, raycastOffset, 0.3f);  // world X distance of the two side probe origins
    CT_FIELDS_END

    // --- operations ---
    // Hands the candy's network view to the local player (online race); nothing without a view.
    void TakeOwnerShip();
    // The tube behind the candy where it is now: the first of six rays that hits anything decides,
    // and a hit on an object without a tube gives none. The per-frame step stores it in ReachedCylinder.
    CylinderHandeler* probeForCylinder() const;

    // --- lifecycle ---
    void onEnable() override;
    void update() override;
    void lateUpdate() override;  // a held or flying candy draws above the board (LevelController::kHeldSortingOrder)

private:
    int restingSortingOrder_ = 1;  // its order while not held
    void refreshName();
};

}  // namespace ct
