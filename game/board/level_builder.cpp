/*
 * Turns the data of one level into scene objects: a root with its controller, then a camera, tubes
 * holding candies, and confetti. Two routes lead there. buildLevel creates the whole tree at once,
 * while buildLevelWhenOpened leaves an inactive root whose LevelContent loads and builds the rest
 * when it is created. Both go through setLevelFields and then buildContent inside a batch, so the
 * authored fields are in place before the new components come to life. addEmptyTube extends a
 * level already in play and shares tubeShell with the authored tubes, which keeps their geometry
 * alike.
 */
#include "game/board/level_builder.h"

#include <algorithm>
#include <string>

#include "engine/core/game_object.h"
#include "engine/core/world.h"
#include "engine/log/log.h"
#include "engine/physics/colliders.h"
#include "engine/render/camera.h"
#include "engine/render/particles.h"
#include "game/content/sprite_names.h"
#include "engine/render/sprite_renderer.h"
#include "game/board/ball_handeler.h"
#include "game/board/color_picker.h"
#include "game/board/cylinder_handeler.h"
#include "game/board/level_controller.h"

namespace ct {

namespace {

std::vector<float> toFloats(const std::vector<double>& v) {
    // The iterator pair selects the range constructor, which narrows each double to float;
    // returning the vector itself would not compile.
    return {v.begin(), v.end()};
}

// The position in the list is the colour number, so the order of this loop must follow
// ColorPicker::Colors.
std::vector<std::string> candySprites(int skin) {
    std::vector<std::string> names;
    for (int c = 0; c < ColorPicker::kColorCount; ++c)
        names.push_back(sprites::candy(c, skin));
    return names;
}

Camera& addCamera(World& world, GameObject& level, const leveldata::LevelData& data, const LevelLook& look) {
    GameObject& o = world.createObject("Camera", &level);
    // x and y come from the level file, but the depth comes from the look.
    o.transform().localPosition = {float(data.camera.position.x), float(data.camera.position.y),
                                   look.cameraZ};
    Camera& cam = o.addComponent<Camera>();
    cam.orthographicSize = float(data.camera.orthographicSize);
    return cam;
}

void addConfetti(World& world, GameObject& level, const leveldata::LevelData& data, LevelController& lc) {
    GameObject& o = world.createObject("Confetti", &level);
    const float half = float(data.camera.orthographicSize);
    // Before the window has a height, a 9:16 portrait shape stands in, which also avoids dividing
    // by zero.
    const float aspect =
        world.screenHeight > 0 ? float(world.screenWidth) / float(world.screenHeight) : 0.5625f;
    // orthographicSize is half the view height. With a size of 5 the emitter sits 4 units below
    // the camera centre, 1 unit above the bottom edge, and at an aspect of 0.5625 it is 5.625
    // units wide, the full view.
    o.transform().localPosition = {float(data.camera.position.x), float(data.camera.position.y) - 0.8f * half,
                                   -1.f};
    ParticleSystem& fx = o.addComponent<ParticleSystem>();
    fx.emitArea = {2.f * half * aspect, 0.5f};
    lc.Confetti = &o;
}

// The glass, the touch box and the front of a tube, without candies.
CylinderHandeler& tubeShell(World& world, GameObject& level, LevelController& lc, const std::string& name,
                            glm::vec2 position, std::vector<float> ballPositions, float pickedBallHeight,
                            const LevelLook& look) {
    GameObject& o = world.createObject(name, &level);
    o.tag = "Cylinder";
    o.layer = look.tubeLayer;
    o.transform().localPosition = {position.x, position.y, 0.f};
    o.transform().setLocalEulerDegrees({-90.f, 0.f, 0.f});  // local +Z (the stack) points up

    CylinderHandeler& tube = o.addComponent<CylinderHandeler>();
    tube.BallPositions = std::move(ballPositions);
    tube.pickedBallHeight = pickedBallHeight;
    tube.levelController = &lc;

    SpriteRenderer& back = o.addComponent<SpriteRenderer>();
    back.sprite = "tube";
    back.size = {look.tubeWidth, look.tubeHeight};
    back.pivot = {0.5f, 0.f};
    // The glass is drawn in layers: back 0, candies 1, front 2. A candy therefore appears inside
    // the tube, and a new sprite in the tube has to fit this order.
    back.sortingOrder = 0;

    // Local axes of the tube: x = world x, -y = world z (depth), z = world up.
    const float top = std::max(look.tubeHeight, tube.pickedBallHeight + look.colliderAboveLift);
    // Worked with the default look and a lift height of 4.7: top is max(4.4, 5.3) = 5.3, so the
    // box is 5.8 tall with its centre at 2.4 and spans -0.5 to 5.3 above the base. In depth its
    // centre is at local y -1 with size 1, which is world z 0.5 to 1.5. The centre is negated
    // because local +Y points towards world -Z after the rotation.
    BoxCollider& box = o.addComponent<BoxCollider>();
    box.center = {0.f, -0.5f * (look.colliderNearZ + look.colliderFarZ),
                  0.5f * (top - look.colliderBelowBase)};
    box.size = {look.tubeWidth, look.colliderFarZ - look.colliderNearZ, top + look.colliderBelowBase};

    GameObject& frontObject = world.createObject("TubeFront", &o);
    SpriteRenderer& front = frontObject.addComponent<SpriteRenderer>();
    front.sprite = "tube-front";
    front.size = back.size;
    front.pivot = back.pivot;
    front.sortingOrder = 2;
    return tube;
}

CylinderHandeler& addTube(World& world, GameObject& level, LevelController& lc,
                          const leveldata::LevelData& data, std::size_t index,
                          const std::vector<std::string>& sprites, const LevelLook& look) {
    // A tube's own slot heights and lift height win over the level-wide ones, each independently
    // of the other.
    const leveldata::TubeData& td = data.tubes[index];
    CylinderHandeler& tube = tubeShell(world, level, lc, "Tube" + std::to_string(index + 1),
                                       {float(td.position.x), float(td.position.y)},
                                       toFloats(td.ballPositions.value_or(data.ballPositions)),
                                       float(td.pickedBallHeight.value_or(data.pickedBallHeight)), look);
    tube.CylinderID = td.cylinderId.value_or(0);
    GameObject& o = tube.gameObject();

    const int count = int(td.candies.size());
    for (int j = 0; j < count; ++j) {  // top first, as stored
        const leveldata::CandyData& cd = td.candies[std::size_t(j)];
        const auto colour = static_cast<ColorPicker::Colors>(cd.color);
        GameObject& c = world.createObject("Ball_" + colorName(colour), &o);
        // The file lists the top candy first while slots count from the bottom, so the index is
        // reversed: with three candies, j = 0 goes to slot 2 and j = 2 to slot 0. slotHeight reads
        // BallPositions, so tubeShell must have filled them first.
        c.transform().localPosition = {0.f, 0.f, tube.slotHeight(count - 1 - j)};
        SpriteRenderer& r = c.addComponent<SpriteRenderer>();
        r.size = {look.candySize, look.candySize};
        r.sortingOrder = 1;
        BallHandeler& ball = c.addComponent<BallHandeler>();
        ball.ballID = cd.ballId.value_or(0);
        ball.ballSprites = sprites;
        ball.BallColor = colour;
        // A bit mask, not a layer number: layer 8 gives 256. It must name the layer tubeShell puts
        // on the tubes, or the candy's probes would miss them.
        ball.cylinderMask = 1 << look.tubeLayer;
        ball.raycastOffset = look.raycastOffset;
        // Appended in file order, top first, which is the order the tube expects before it has
        // started.
        tube.BallsInCylinder.emplace_back(&ball);
    }
    return tube;
}

// The controller's fields that come from the file.
void setLevelFields(World& world, LevelController& lc, const leveldata::LevelData& data, const LevelLook& look) {
    lc.Levelnumber = data.levelNumber;
    lc.assignIds = data.assignIds;
    lc.cylIdStartsAt = data.cylIdStartsAt;
    lc.ballIdStartsAt = data.ballIdStartsAt;
    // The files give the drag factor for a 960-pixel-high window (the candy then moves with the
    // finger); other windows scale it so that it still does.
    lc.ballDraggingSpeed =
        float(data.ballDraggingSpeed) * kAuthoredScreenHeight / float(std::max(1, world.screenHeight));
    lc.CylindersToSort = float(data.cylindersToSort);
    lc.cylinderMask = 1 << look.tubeLayer;
}

// Camera, tubes with their candies, confetti: everything under the root.
void buildContent(World& world, GameObject& root, LevelController& lc, const leveldata::LevelData& data,
                  const LevelLook& look) {
    lc.LevelCamera = &addCamera(world, root, data, look);
    // Built once per level, since every candy of the level gets the same list.
    const std::vector<std::string> sprites = candySprites(look.candySkin);
    for (std::size_t i = 0; i < data.tubes.size(); ++i)
        lc.levelCylinders.emplace_back(&addTube(world, root, lc, data, i, sprites, look));
    addConfetti(world, root, data, lc);
}

}  // namespace

CylinderHandeler& addEmptyTube(World& world, LevelController& level, const CylinderHandeler& like, glm::vec2 localPosition,
                               const LevelLook& look) {
    // Empty references are skipped both for the highest id and for the count. Three tubes with ids
    // 1, 2 and 5 give a new tube named Tube4 with id 6, so name and id need not agree.
    int id = 0, index = 0;
    for (const auto& t : level.levelCylinders)
        if (t) id = std::max(id, t->CylinderID), ++index;
    CylinderHandeler& tube = tubeShell(world, level.gameObject(), level, "Tube" + std::to_string(index + 1),
                                       localPosition, like.BallPositions, like.pickedBallHeight, look);
    tube.CylinderID = id + 1;
    level.levelCylinders.emplace_back(&tube);
    return tube;
}

void LevelContent::onCreate() {
    // Created before the controller on the same object, so the controller's creation (which collects
    // the candies and numbers the ids) sees the finished level.
    LevelController* lc = gameObject().getComponent<LevelController>();
    if (!lc || built) return;
    // Data supplied beforehand is used as it is, and the file is then not read.
    if (!data) {
        leveldata::LoadResult loaded = leveldata::loadIndexedLevel(folder, entry);
        if (!loaded.ok()) {
            // On failure built stays false and the root gets no camera, tubes or confetti; problem
            // keeps the reason for the inspector.
            problem = loaded.error;
            log::error("level " + std::to_string(lc->Levelnumber) + " cannot be opened: " + problem);
            return;
        }
        data = std::make_shared<const leveldata::LevelData>(std::move(loaded.level));
    }
    world().batchUnder(gameObject(), [&] {
        setLevelFields(world(), *lc, *data, look);
        buildContent(world(), gameObject(), *lc, *data, look);
        // Runs last in the same batch, so the scene's additions can rely on the tubes and the
        // level's fields being there.
        if (decorate) decorate(world(), *lc);
    });
    built = true;
}

void LevelContent::inspect(Inspector& in) const { showFields(*this, in); }

LevelController& buildLevelWhenOpened(World& world, int levelNumber, const std::filesystem::path& folder,
                                      const leveldata::IndexEntry& entry, const LevelLook& look,
                                      std::function<void(World&, LevelController&)> decorate) {
    GameObject& root = world.createObject(levelObjectName(levelNumber));
    root.setActive(false);  // before its components, so that nothing is created yet
    // Must be added ahead of LevelController, because components are created in that order and the
    // controller collects what this one builds.
    LevelContent& content = root.addComponent<LevelContent>();
    content.file = entry.file;
    content.folder = folder;
    content.entry = entry;
    content.look = look;
    content.decorate = std::move(decorate);
    LevelController& lc = root.addComponent<LevelController>();
    // Set early so that the level can be identified before opening and in the log when loading
    // fails; setLevelFields later replaces it with the number in the file.
    lc.Levelnumber = levelNumber;
    return lc;
}

std::string levelObjectName(int levelNumber) {
    return "Level" + std::to_string(levelNumber);
}

LevelController& buildLevel(World& world, const leveldata::LevelData& data, GameObject* parent,
                            const LevelLook& look) {
    // Carries the controller out of the lambda. Inside a caller's own batch, the returned
    // controller has not yet been through its lifecycle.
    LevelController* result = nullptr;
    world.batch([&] {
        GameObject& root = world.createObject(levelObjectName(data.levelNumber), parent);
        LevelController& lc = root.addComponent<LevelController>();
        setLevelFields(world, lc, data, look);
        buildContent(world, root, lc, data, look);
        result = &lc;
    });
    return *result;
}

}  // namespace ct
