#pragma once
// A demo behaviour: each press of the pointer on this object's collider moves its sprite to the
// next colour. It finds what was pressed with a physics ray from the camera that shows the pointer.
#include <vector>

#include <glm/vec4.hpp>

#include "engine/core/component.h"

namespace ct {

class TapColour : public Component {
    CT_COMPONENT(TapColour)
public:
    std::vector<glm::vec4> colours{{1.f, .45f, .5f, 1.f},
                                   {1.f, .8f, .25f, 1.f},
                                   {.35f, .8f, 1.f, 1.f},
                                   {.55f, 1.f, .45f, 1.f}};  // cycled through, RGBA 0..1
    int colourIndex = 0;                                     // the colour shown now
    int taps = 0;                                            // presses received since the scene loaded

    void start() override;
    void update() override;
    void inspect(Inspector& in) const override;

private:
    void applyColour();
    bool pressedOnMe() const;
};

}  // namespace ct
