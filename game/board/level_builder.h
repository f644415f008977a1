#pragma once
// Builds the authored objects of one level from its level file data: the level root "Level<N>" with
// its LevelController, a camera, the tubes "Tube<k>" with their candies, and the confetti.
//
//   Level<N>                 LevelController (local origin of `parent`, or the world origin)
//     Camera                 orthographic, looking along +Z from z = cameraZ
//     Tube1 .. TubeK         CylinderHandeler, SpriteRenderer "tube", BoxCollider tagged "Cylinder"
//       TubeFront            SpriteRenderer "tube-front"
//       Ball_c_N ...         BallHandeler, SpriteRenderer "candy/<colour>/<skin>", top candy first
//     Confetti               ParticleSystem (on; the level switches it off after 6 s)
//
// A tube is rotated -90° about X, so its local +Z (the stack axis) is world up: slot i sits
// BallPositions[i] above the tube's base. Its touch box lies behind the candies' plane (world z from
// colliderNearZ to colliderFarZ), so rays from a candy, which starts outside it, can hit it.
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include <glm/vec2.hpp>

#include "engine/core/component.h"
#include "engine/core/fields.h"
#include "game/board/leveldata/level_data.h"
#include "game/board/leveldata/level_index.h"

namespace ct {

class CylinderHandeler;
class GameObject;
class LevelController;
class World;

struct LevelLook {
    float tubeWidth = 1.0f;          // world units
    float tubeHeight = 4.4f;         // world units, from the base up
    float candySize = 0.9f;          // world units
    int candySkin = 0;               // skin index in the candy sprite names
    int tubeLayer = 8;               // physics layer of the tubes' touch boxes
    float colliderNearZ = 0.5f;      // world z of the touch box's front face
    float colliderFarZ = 1.5f;       // world z of its back face
    float colliderBelowBase = 0.5f;  // world units the box reaches below the base
    float colliderAboveLift = 0.6f;  // world units the box reaches above a lifted candy
    float raycastOffset = 0.3f;      // world X offset of the candies' side probes
    float cameraZ = -10.f;           // world z of the level camera
};

// Creates the level inside one World::batch, so that the lifecycle calls see every authored field
// (the level collects its candies at creation; candies are enabled before the tubes start). Inside
// a caller's own batch the lifecycle waits for that batch to end, leaving room to set more fields.
LevelController& buildLevel(World& world, const leveldata::LevelData& data, GameObject* parent = nullptr,
                            const LevelLook& look = {});

// Adds an empty tube to a level in play, built like `like` (slots, lift height) at `localPosition`, named
// "Tube<k+1>" after the level's k tubes, with the next free CylinderID; it joins levelCylinders.
CylinderHandeler& addEmptyTube(World& world, LevelController& level, const CylinderHandeler& like, glm::vec2 localPosition,
                               const LevelLook& look = {});

// The content of a level that is built when the level is first switched on: the root "Level<N>" holds
// it (with its LevelController, which gets the level's fields then), and the camera, tubes, candies and
// confetti appear under the root just before the controller is created. A scene of many levels thus
// pays for the one being played, not for every level it holds.
class LevelContent : public Component {
    CT_COMPONENT(LevelContent)
    CT_INSPECTED(LevelContent)
public:
    CT_FIELD(std::string, file);     // the level file, read on opening (empty: the data came with it)
    CT_FIELD(bool, built, false);    // the tubes and candies exist
    CT_FIELD(std::string, problem);  // why the level could not be opened ("<file>: <field>: <problem>")
    CT_FIELDS_END

    std::filesystem::path folder;                      // where `file` is, with its catalogue entry:
    leveldata::IndexEntry entry;                       // size and hash the bytes must have
    std::shared_ptr<const leveldata::LevelData> data;  // the level, once known
    LevelLook look;
    std::function<void(World&, LevelController&)> decorate;  // the scene's additions (a background)

    void onCreate() override;
};

// A level root that builds its content when first switched on: inactive, holding the catalogue entry
// of its file under `folder`. Its LevelController has Levelnumber set at once; the rest of its fields
// arrive with the content.
LevelController& buildLevelWhenOpened(World& world, int levelNumber, const std::filesystem::path& folder,
                                      const leveldata::IndexEntry& entry, const LevelLook& look = {},
                                      std::function<void(World&, LevelController&)> decorate = {});

// Window height, in pixels, for which level files give `ballDraggingSpeed`.
inline constexpr float kAuthoredScreenHeight = 960.f;

// "Level<N>".
std::string levelObjectName(int levelNumber);

}  // namespace ct
