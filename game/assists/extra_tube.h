#pragma once
// ExtraTubeAssist: one empty tube added to the level in play for the rest of the attempt, once per
// level, for gems or a rewarded ad. The tube joins the level's tubes (completion counts them; the
// hint's solver sees it) and goes into the row with the fewest tubes, which is centred again; when
// every row is full the camera widens to keep the longer row in view.
#include <string>

#include "engine/core/component.h"
#include "engine/core/ref.h"

namespace ct {

class AssistPurchase;
class CylinderHandeler;
class LevelController;
class Text;

class ExtraTubeAssist : public Component {
    CT_COMPONENT(ExtraTubeAssist)
public:
    int tubePrice = 25;  // gems
    Ref<AssistPurchase> purchase;
    Ref<Text> label;  // the button's label

    // The button: pays and adds the tube, or says why not. True when the tube was added (or the ad asked).
    bool AddTube();
    // Adds the tube now, without paying; null when the board is busy or the level had its tube.
    CylinderHandeler* addNow();

    bool used() const { return bool(added_); }
    Ref<CylinderHandeler> addedTube() const { return added_; }

    void inspect(Inspector& in) const override;

private:
    bool refuse(const std::string& why);
    Ref<LevelController> level_;  // the level that has its extra tube
    Ref<CylinderHandeler> added_;
};

}  // namespace ct
