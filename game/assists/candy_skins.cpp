/*
 * Keeps the player's pick of candy skin in the saved preferences and redraws boards to match it. A
 * press on the store writes the pick, and the applier reads it back in its own update, so the two
 * components share nothing but the saved value. Both poll in update instead of waiting for an
 * event. Reading goes through the ownership check, so a saved skin that is not owned counts as
 * skin 0.
 */
#include "game/assists/candy_skins.h"

#include "engine/core/game_object.h"
#include "engine/core/world.h"
#include "engine/log/log.h"
#include "engine/render/sprite_renderer.h"
#include "engine/store/prefs_service.h"
#include "game/assists/assist_purchase.h"
#include "game/board/ball_handeler.h"
#include "game/board/level_controller.h"
#include "game/content/sprite_names.h"
#include "game/economy/candy_store.h"
#include "game/save/saved_keys.h"
#include "game/flow/service_calls.h"

namespace ct {

namespace candy_skins {

bool owned(World& world, int skin) {
    if (skin == 0) return true;
    // The range is tested before a key is built from the id: with kSkinCount at 7, skin 6 is
    // looked up and 7 is refused outright.
    if (skin < 0 || skin >= kSkinCount) return false;
    return prefs(world).getInt(prefs_keys::familyKey(prefs_keys::kCandyUnlocked, skin), 0) == 1;
}

int chosen(World& world) {
    const int skin = prefs(world).getInt(prefs_keys::kCandySkin.name, prefs_keys::kCandySkin.fallback);
    // The saved number is left as it is when not owned, so it takes effect should that skin become
    // owned later.
    return owned(world, skin) ? skin : 0;
}

bool choose(World& world, int skin) {
    if (!owned(world, skin)) return false;
    prefs(world).setInt(prefs_keys::kCandySkin.name, skin);
    return true;
}

void apply(LevelController& level, int skin) {
    // Every candy below the level, also of a level not yet switched on (it has not collected them yet).
    for (BallHandeler* ball : level.gameObject().getComponentsInChildren<BallHandeler>(true)) {
        std::vector<std::string> names;
        // One name per entry the ball already has, so the list keeps its length and colour c stays
        // at index c, where BallColor looks it up below.
        for (int c = 0; c < int(ball->ballSprites.size()); ++c) names.push_back(sprites::candy(c, skin));
        ball->ballSprites = std::move(names);
        const int colour = static_cast<int>(ball->BallColor);
        SpriteRenderer* r = ball->gameObject().getComponent<SpriteRenderer>();
        if (r && colour >= 0 && colour < int(ball->ballSprites.size())) r->sprite = ball->ballSprites[std::size_t(colour)];
    }
}

}  // namespace candy_skins

void CandySkinChoice::onEnable() { refresh(); }

void CandySkinChoice::update() { refresh(); }  // a candy bought meanwhile can be chosen at once

void CandySkinChoice::Choose(int index) {
    if (index < 0 || std::size_t(index) >= items.size() || !items[std::size_t(index)]) return;
    const int skin = items[std::size_t(index)]->candyID;
    if (!candy_skins::choose(world(), skin)) {
        log::info("store: candy " + std::to_string(skin) + " is not owned; not chosen");
        return;
    }
    log::info("store: candy skin " + std::to_string(skin) + " chosen");
    analytics_calls::LogDesignEvent(world(), "Skin:Chosen:" + std::to_string(skin));
    refresh();
}

void CandySkinChoice::refresh() {
    const int skin = candy_skins::chosen(world());
    // Marks and items pair up by index and the shorter list ends the loop; an empty item slot
    // turns its mark off.
    for (std::size_t i = 0; i < marks.size() && i < items.size(); ++i)
        if (marks[i]) marks[i]->setActive(items[i] && items[i]->candyID == skin);
}

void CandySkinChoice::inspect(Inspector& in) const {
    in.field("chosen", FieldValue::of(candy_skins::chosen(world())));
}

void CandySkinApplier::update() {
    std::vector<LevelController*> now;
    if (levels.empty()) {
        if (LevelController* l = currentLevel(world())) now.push_back(l);
    } else {
        for (const auto& l : levels)
            if (l) now.push_back(l.get());
    }
    const int skin = candy_skins::chosen(world());
    // Applying rebuilds the sprite list of each candy, so it waits for a change of boards or skin.
    // skin_ starts at -1, which chosen cannot return, so the first update gets past this test.
    if (now == drawn_ && skin == skin_) return;
    for (LevelController* l : now) candy_skins::apply(*l, skin);
    drawn_ = std::move(now);
    skin_ = skin;
}

void CandySkinApplier::inspect(Inspector& in) const { in.field("skin", FieldValue::of(skin_)); }

}  // namespace ct
