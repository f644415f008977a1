// Id numbering and the layout shuffle of a level.
#include <algorithm>

#include "engine/device/device_service.h"
#include "engine/store/prefs_service.h"
#include "engine/core/game_object.h"
#include "game/board/ball_handeler.h"
#include "game/board/cylinder_handeler.h"
#include "game/board/level_controller.h"

namespace ct {

void LevelController::numberIds() {
    // allBalls was just collected in hierarchy order; the tubes are collected afresh the same way, so
    // the numbering comes out the same at every load and recordings keep naming the right objects.
    for (std::size_t i = 0; i < allBalls.size(); ++i)
        if (allBalls[i]) allBalls[i]->ballID = ballIdStartsAt + int(i);
    auto tubes = gameObject().getComponentsInChildren<CylinderHandeler>(false);
    for (std::size_t i = 0; i < tubes.size(); ++i) tubes[i]->CylinderID = cylIdStartsAt + int(i);
}

void LevelController::GatherBallsAndRandomize() {
    levelCylinders.clear();
    for (CylinderHandeler* t : gameObject().getComponentsInChildren<CylinderHandeler>(false))
        levelCylinders.emplace_back(t);
    for (auto& tube : levelCylinders) tube->DetatchAllBalls();

    struct Keyed {
        std::string key;
        Ref<BallHandeler> ball;
    };
    std::vector<Keyed> keyed;
    Device& dev = device(world());
    for (BallHandeler* b : gameObject().getComponentsInChildren<BallHandeler>(false))
        keyed.push_back({dev.newGuid(), b});
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const Keyed& a, const Keyed& b) { return a.key < b.key; });
    allBalls.clear();
    for (auto& k : keyed) allBalls.push_back(std::move(k.ball));
}

void LevelController::AssignToCylinders() {
    for (auto& tube : levelCylinders) {
        if (allBalls.empty()) return;
        if (!tube) continue;
        tube->levelController = this;
        tube->OrganizeBalls();
    }
}

}  // namespace ct
