#pragma once
// LevelTimer: the timed mode. With "useTimer" 1 (the menu's WITH TIMER) each level counts down from a
// time a person needs for its certified moves — a first look at the board plus a pace per move — and
// shows the seconds left on the game screen; when they run out the level fails: the failed panel
// (retry, menu) comes up and the reset's rules apply (a counted failure with its interstitial, at most
// once per cool-down). "useTimer" 0 or absent (NO TIMER) plays as before: no countdown, nothing shown.
// The countdown is the level's LevelTimerTween, so the completion stops it; it runs on game time.
#include <functional>

#include "engine/core/component.h"
#include "engine/core/ref.h"

namespace ct {

class GameObject;
class LevelController;
class Text;

namespace leveldata {
struct LevelData;
}

class LevelTimer : public Component {
    CT_COMPONENT(LevelTimer)
public:
    float lookSeconds = 10.f;     // a first look at the board
    float secondsPerMove = 3.f;   // a person's pace per certified move
    Ref<Text> label;              // "0:42"
    Ref<GameObject> display;      // shown only in the timed mode
    std::function<const leveldata::LevelData*(int)> levelData;

    // The countdown of a level: look + pace x certified moves (moves of the level's lower bound, or
    // two per candy, when it carries no certificate).
    float secondsFor(const leveldata::LevelData& level) const;

    bool timed() const { return timed_; }
    float secondsLeft() const { return left_; }
    bool timeUp() const { return timeUp_; }

    void start() override;
    void update() override;
    void inspect(Inspector& in) const override;

private:
    void begin(LevelController& level);
    void expire();
    void show();

    bool timed_ = false;
    bool timeUp_ = false;
    float total_ = 0.f;
    float left_ = 0.f;
    Ref<LevelController> level_;
};

}  // namespace ct
