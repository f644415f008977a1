#pragma once
// The primary pointer (left mouse button, or the first touch) and the keyboard, as the game
// sees them each frame. Front ends and the automation driver feed raw events at any time; they
// are applied at the next frame's input phase, at most one press or release per frame so that a
// press and release that arrive together still give one frame of each.
//
// A press that the user interface takes (Input::captureForUi, called by the UI hit test) does not
// reach the game: pointerDown/Held/Up stay false until that press ends.
#include <deque>
#include <string>
#include <vector>

#include <glm/vec2.hpp>

#include "engine/core/world.h"

namespace ct {

enum class Key { Back, Backspace, Enter, Left, Right, Home, End, Delete };
enum class TouchPhase { Began, Moved, Ended };

class Input : public Service {
public:
    explicit Input(World& w) : world_(&w) {}

    // --- feeding (screen pixels, origin bottom left) ---
    void mouseMove(float x, float y);
    void mouseButton(bool down, float x, float y);
    void touch(int finger, TouchPhase phase, float x, float y);
    void key(Key k);
    void text(const std::string& utf8);
    void setMultiTouch(bool on) { multiTouch_ = on; }
    bool multiTouch() const { return multiTouch_; }

    // --- what the game reads this frame ---
    bool pointerDown() const { return down_ && !uiCaptured_; }   // went down this frame
    bool pointerHeld() const { return held_ && !uiCaptured_; }
    bool pointerUp() const { return up_ && !uiCaptured_; }       // went up this frame
    glm::vec2 pointerPosition() const { return position_; }
    glm::vec2 pointerDelta() const { return position_ - previous_; }
    bool backPressed() const;
    const std::vector<Key>& keys() const { return keys_; }
    const std::string& textInput() const { return text_; }
    float idleSeconds() const { return idle_; }

    // --- for the user interface ---
    bool rawDown() const { return down_; }
    bool rawHeld() const { return held_; }
    bool rawUp() const { return up_; }
    void captureForUi() { uiCaptured_ = true; }
    bool capturedByUi() const { return uiCaptured_; }

    void onPhase(FramePhase p) override;
    int phaseOrder() const override { return -100; }

private:
    struct Event {
        enum class Type { Move, Down, Up, Key, Text } type;
        glm::vec2 pos{0.f};
        Key key = Key::Back;
        std::string text;
    };
    World* world_ = nullptr;
    std::deque<Event> queue_;
    glm::vec2 position_{0.f}, previous_{0.f};
    bool down_ = false, held_ = false, up_ = false, uiCaptured_ = false;
    bool releaseCapture_ = false;
    bool multiTouch_ = false;
    int primaryFinger_ = -1;
    std::vector<Key> keys_;
    std::string text_;
    float idle_ = 0.f;
};

inline Input& input(World& w) { return w.service<Input>(); }

}  // namespace ct
