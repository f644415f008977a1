#pragma once
// Candy skins: the store's bought candies are skins of the board's candies. The player picks one in
// the store ("CandySkin", an owned candy's id; candy 0 is always owned) and every board the player
// plays draws its candies in that skin: each skin is its own generated sprite set, "candy/<colour>/<skin>",
// with the colour's symbol on it, so colour-blind play reads the same on every skin.
//
//   CandySkinChoice   on the store: a press on an owned candy chooses it; its `Chosen` mark shows
//   CandySkinApplier  on a scene with boards: draws the level in play (or the given ones) in the skin
#include <vector>

#include "engine/core/component.h"
#include "engine/core/ref.h"

namespace ct {

class GameObject;
class LevelController;
class StoreItem;
class World;

namespace candy_skins {

inline constexpr int kSkinCount = 7;  // the store's candies; each one a skin of the art

// The chosen skin: "CandySkin" when that candy is owned and a skin, else 0.
int chosen(World& world);
// Saves `skin` as the choice when that candy is owned; false (nothing saved) otherwise.
bool choose(World& world, int skin);
bool owned(World& world, int skin);
// Draws every candy of `level` in `skin`.
void apply(LevelController& level, int skin);

}  // namespace candy_skins

class CandySkinChoice : public Component {
    CT_COMPONENT(CandySkinChoice)
public:
    std::vector<Ref<StoreItem>> items;
    std::vector<Ref<GameObject>> marks;  // per item: shown on the chosen one

    // A press on item i: chooses it when owned.
    void Choose(int index);
    void refresh();

    void onEnable() override;
    void update() override;
    void inspect(Inspector& in) const override;
};

class CandySkinApplier : public Component {
    CT_COMPONENT(CandySkinApplier)
public:
    std::vector<Ref<LevelController>> levels;  // boards to draw; empty: the offline level in play

    void update() override;
    void inspect(Inspector& in) const override;

private:
    std::vector<LevelController*> drawn_;  // compared only, never followed
    int skin_ = -1;
};

}  // namespace ct
