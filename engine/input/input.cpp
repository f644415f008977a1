#include "engine/input/input.h"

#include <algorithm>

namespace ct {

void Input::mouseMove(float x, float y) { queue_.push_back({Event::Type::Move, {x, y}, Key::Back, {}}); }

void Input::mouseButton(bool down, float x, float y) {
    queue_.push_back({Event::Type::Move, {x, y}, Key::Back, {}});
    queue_.push_back({down ? Event::Type::Down : Event::Type::Up, {x, y}, Key::Back, {}});
}

void Input::touch(int finger, TouchPhase phase, float x, float y) {
    // The first finger down is the primary pointer; others count only with multi-touch on
    // (and even then the game reads just the primary one).
    switch (phase) {
        case TouchPhase::Began:
            if (primaryFinger_ >= 0) return;
            primaryFinger_ = finger;
            mouseButton(true, x, y);
            break;
        case TouchPhase::Moved:
            if (finger == primaryFinger_) mouseMove(x, y);
            break;
        case TouchPhase::Ended:
            if (finger != primaryFinger_) return;
            primaryFinger_ = -1;
            mouseButton(false, x, y);
            break;
    }
}

void Input::key(Key k) { queue_.push_back({Event::Type::Key, {}, k, {}}); }
void Input::text(const std::string& utf8) { queue_.push_back({Event::Type::Text, {}, Key::Back, utf8}); }

bool Input::backPressed() const { return std::find(keys_.begin(), keys_.end(), Key::Back) != keys_.end(); }

void Input::onPhase(FramePhase p) {
    if (p != FramePhase::Input) return;
    previous_ = position_;
    down_ = up_ = false;
    keys_.clear();
    text_.clear();
    if (releaseCapture_) {
        uiCaptured_ = false;
        releaseCapture_ = false;
    }
    bool activity = false;
    // Apply events up to and including the first press or release; the pointer events after it wait
    // a frame, so the game sees the press or release where it happened.
    while (!queue_.empty()) {
        Event e = std::move(queue_.front());
        bool pointer =
            e.type == Event::Type::Move || e.type == Event::Type::Down || e.type == Event::Type::Up;
        if (pointer && (down_ || up_)) break;
        queue_.pop_front();
        activity = true;
        switch (e.type) {
            case Event::Type::Move: position_ = e.pos; break;
            case Event::Type::Down:
                if (held_) break;
                position_ = e.pos;
                down_ = held_ = true;
                break;
            case Event::Type::Up:
                if (!held_) break;
                position_ = e.pos;
                held_ = false;
                up_ = true;
                releaseCapture_ = true;  // the game sees nothing of a UI press, its release included
                break;
            case Event::Type::Key: keys_.push_back(e.key); break;
            case Event::Type::Text: text_ += e.text; break;
        }
    }
    if (down_ && !up_) uiCaptured_ = false;  // a fresh press belongs to whoever takes it this frame
    idle_ = activity || held_ ? 0.f : idle_ + world_->clock().unscaledDeltaTime();
}

}  // namespace ct
