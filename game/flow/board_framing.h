#pragma once
// Keeps a board out from under the UI. A board's camera shows an authored view (a centre and a
// half height, world units) in the part of its viewport that is on screen; the bars, buttons and
// labels over that part, and the bottom banner ad, take some of it away. The view is fitted into
// what they leave free: each UI rect that lies across the board's width and reaches in from the
// top or the bottom edge of the shown part pushes the view in from that edge, and the view shrinks
// to fit the rest. With nothing in the way the camera shows exactly the authored view.
#include <vector>

#include <glm/vec2.hpp>

#include "engine/core/component.h"
#include "engine/core/ref.h"

namespace ct {

class Camera;
class LevelController;
class RectTransform;
class World;

struct ViewFit {
    float orthographicSize = 5.f;  // for the camera
    glm::vec2 position{0.f};       // for the camera, world x, y
};

// Where `cam` must be to show the view of half height `halfHeight` about `centre` whole in the
// part of its viewport on screen (`shownHeight` of that part: 0.5 for a split screen's half, 1 for
// a whole screen) that `keepClear` and the banner leave free. `level` gives the board's width (its
// drawn tubes and candies). Empty rects and inactive objects count for nothing.
ViewFit fitViewInFreeArea(const Camera& cam, const LevelController& level, glm::vec2 centre, float halfHeight,
                          const std::vector<Ref<RectTransform>>& keepClear, bool keepClearOfBanner);

// Sets the camera's orthographic size; the sprites it carries (the board's backdrop) scale with it,
// so they cover the same share of the view.
void setViewSize(Camera& cam, float orthographicSize);

// On a level's camera (a whole-screen view): each frame, fits the view the level authored on the
// camera into what the UI leaves free (above). The camera as it is on the first frame is the
// authored view; a later change by anyone else (the extra-tube assist's reframe scales it) is made
// to the authored view the same way.
class BoardFraming : public Component {
    CT_COMPONENT(BoardFraming)
public:
    Ref<LevelController> level;
    std::vector<Ref<RectTransform>> keepClear;  // the game screen's bars, buttons and labels
    bool keepClearOfBanner = true;

    void lateUpdate() override;
    void inspect(Inspector& in) const override;

private:
    bool authored_ = false;
    glm::vec2 centre_{0.f};
    float halfHeight_ = 0.f;
    ViewFit written_;  // what this component set last
};

}  // namespace ct
