#pragma once
// The game clock. `time` counts scaled seconds since the process started (not since the
// scene loaded), so cool-downs measured against it survive scene changes.

namespace ct {

class GameClock {
public:
    float time() const { return float(time_); }                  // scaled seconds since start
    float deltaTime() const { return delta_; }                   // scaled seconds of this frame
    float unscaledTime() const { return float(unscaledTime_); }  // real seconds since start
    float unscaledDeltaTime() const { return unscaledDelta_; }
    float timeScale() const { return timeScale_; }
    void setTimeScale(float s) { timeScale_ = s < 0.f ? 0.f : s; }
    static constexpr float fixedDeltaTime = 0.02f;
    long frameCount() const { return frames_; }

    // Advances one frame of `realSeconds` of wall (or virtual) time.
    void advance(float realSeconds) {
        unscaledDelta_ = realSeconds;
        unscaledTime_ += realSeconds;
        delta_ = realSeconds * timeScale_;
        time_ += delta_;
        ++frames_;
    }

private:
    // Sums in double: a float sum of 1/60 s steps falls seconds behind within an hour.
    double time_ = 0, unscaledTime_ = 0;
    float delta_ = 0.f, unscaledDelta_ = 0.f;
    float timeScale_ = 1.f;
    long frames_ = 0;
};

}  // namespace ct
