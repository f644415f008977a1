/*
 * Fits one more empty tube into the level in play and spaces its row out again around the same
 * centre. A press enters at AddTube, which refuses early with a reason and otherwise hands the
 * purchase a callback. That callback runs addNow, which repeats the checks because the board may
 * have changed in the meantime. level_ and added_ together record which level has had its tube,
 * and are set only once the tube is built.
 */
#include "game/assists/extra_tube.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "engine/core/game_object.h"
#include "engine/core/world.h"
#include "engine/log/log.h"
#include "engine/render/camera.h"
#include "engine/ui/text.h"
#include "game/assists/assist_purchase.h"
#include "game/assists/level_position.h"
#include "game/board/cylinder_handeler.h"
#include "game/board/level_builder.h"
#include "game/board/level_controller.h"
#include "game/flow/service_calls.h"

namespace ct {

namespace {

constexpr float kSpacing = 1.5f;  // tube spacing of the shipped layouts

}  // namespace

bool ExtraTubeAssist::refuse(const std::string& why) {
    if (purchase) purchase->say("NO EXTRA TUBE: " + why);
    log::info("assists: extra tube refused: " + why);
    return false;
}

CylinderHandeler* ExtraTubeAssist::addNow() {
    LevelController* level = currentLevel(world());
    // The first tube is handed to addEmptyTube below, so it must exist. It also guarantees at
    // least one row, which dereferencing the min_element result relies on.
    if (!level || level->levelCylinders.empty() || !level->levelCylinders.front()) return nullptr;
    if (added_ && level_.get() == level) return nullptr;
    if (!assists::boardBusy(*level).empty()) return nullptr;

    // Rows by base height; the new tube goes to the one with the fewest tubes (the lowest on a tie).
    std::map<float, std::vector<CylinderHandeler*>> rows;
    // Rounding to hundredths puts tubes whose heights differ by a hair into one row: 1.4999 and
    // 1.5001 both get the key 1.5.
    for (const auto& t : level->levelCylinders)
        if (t) rows[std::round(t->transform().localPosition.y * 100.f) / 100.f].push_back(t.get());
    auto row = std::min_element(rows.begin(), rows.end(),
                                [](const auto& a, const auto& b) { return a.second.size() < b.second.size(); });
    std::size_t widest = 0;
    for (const auto& [y, tubes] : rows) widest = std::max(widest, tubes.size());
    std::vector<CylinderHandeler*>& tubes = row->second;
    // Sorted by x so that front and back are the ends of the row and the index in the loop below
    // is the place from left to right.
    std::sort(tubes.begin(), tubes.end(), [](CylinderHandeler* a, CylinderHandeler* b) {
        return a->transform().localPosition.x < b->transform().localPosition.x;
    });
    const float centre = 0.5f * (tubes.front()->transform().localPosition.x + tubes.back()->transform().localPosition.x);
    // Counts the new tube as well. Three tubes at -1.5, 0 and 1.5 have centre 0 and n = 4: they
    // move to -2.25, -0.75 and 0.75, and the new one lands at 2.25.
    const float n = float(tubes.size() + 1);
    for (std::size_t i = 0; i < tubes.size(); ++i)
        tubes[i]->transform().localPosition.x = centre + (float(i) - 0.5f * (n - 1.f)) * kSpacing;
    const glm::vec2 at{centre + 0.5f * (n - 1.f) * kSpacing, row->first};

    CylinderHandeler& tube = addEmptyTube(world(), *level, *level->levelCylinders.front(), at);
    // The widest row was measured before the tube was added: a row growing from 3 to 4 beside a
    // row of 4 leaves the camera alone.
    if (tubes.size() + 1 > widest && level->LevelCamera) {
        // One tube wider than the layout was framed for: widen the view by the same share.
        Camera& cam = *level->LevelCamera;
        // With 4 tubes as the widest row the old width is 6, so the view grows by 7.5 / 6 = 1.25.
        const float oldWidth = float(widest) * kSpacing;
        assists::reframe(cam, cam.orthographicSize * (oldWidth + kSpacing) / std::max(oldWidth, kSpacing));
    }
    level_ = level;
    added_ = &tube;
    log::info("assists: extra tube " + tube.gameObject().path() + " added");
    return &tube;
}

bool ExtraTubeAssist::AddTube() {
    LevelController* level = currentLevel(world());
    if (!level) return refuse("NO LEVEL IS ON");
    if (added_ && level_.get() == level) return refuse("ONE PER LEVEL");
    // Tested before buying, so a press on a busy board is turned down without starting a purchase.
    if (std::string busy = assists::boardBusy(*level); !busy.empty()) return refuse(busy);
    if (!purchase) return addNow() != nullptr;
    Ref<ExtraTubeAssist> self(this);
    purchase->buy("AN EXTRA TUBE", tubePrice, [self] {
        // The callback can run after this component is gone, hence the Ref and this test.
        if (!self) return;
        if (self->addNow()) {
            logAssist(self->world(), "ExtraTube");
            if (self->label) self->label->text = "TUBE ADDED";
        } else {
            self->refuse("THE BOARD IS BUSY; TRY AGAIN");
        }
    });
    return true;
}

void ExtraTubeAssist::inspect(Inspector& in) const {
    in.field("tubePrice", FieldValue::of(tubePrice));
    in.field("used", FieldValue::of(bool(added_)));
    in.field("addedTube", FieldValue::object(added_ ? &added_->gameObject() : nullptr));
}

}  // namespace ct
