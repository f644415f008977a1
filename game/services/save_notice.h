#pragma once
// SaveNotice: a strip across the top of every screen, above the ads, that tells the player when the
// progress is not being saved (another copy of the game holds the data folder, or a save failed),
// and is gone while saving works. Once a second (real time) it also lets a store that waits for its
// folder try again, so a second copy takes over saving when the first one quits.
#include <string>

#include "engine/core/component.h"
#include "engine/core/ref.h"

namespace ct {

class Text;
class World;

class SaveNotice : public Component {
    CT_COMPONENT(SaveNotice)
public:
    static constexpr float kRetrySeconds = 1.f;  // unscaled seconds between tries of the folder's lock
    static constexpr int kSortingOrder = 2000;   // above the test ads' canvases

    Ref<GameObject> strip;  // shown while there is something to say
    Ref<Text> message;      // the store's line for the player

    void onCreate() override;
    void update() override;
    void inspect(Inspector& in) const override;

private:
    float sinceRetry_ = 0.f;
};

// The persistent notice canvas (nothing when one exists).
void addSaveNotice(World& world);

}  // namespace ct
