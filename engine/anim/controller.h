#pragma once
// An animator controller asset: parameters, states, transitions and clips, read from JSON
// (data/animations/<name>.json; the format is in engine/anim/README.md). Loaded once and shared,
// read-only, by every Animator that names it.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace ct {

enum class AnimParamType { Trigger, Bool, Float };

struct AnimParameter {
    std::string name;
    AnimParamType type = AnimParamType::Trigger;
    float defaultValue = 0.f;  // bools: 0 or 1
};

// What a curve drives on its target object.
enum class AnimProperty {
    LocalPositionX,
    LocalPositionY,
    LocalPositionZ,
    LocalScaleX,
    LocalScaleY,
    LocalScaleZ,
    LocalRotationZ,  // degrees
    // colour of the object's Image/Text (Graphic), else of its SpriteRenderer
    ColorR,
    ColorG,
    ColorB,
    ColorA,
    // of its RectTransform
    AnchoredPositionX,
    AnchoredPositionY,
    SizeDeltaX,
    SizeDeltaY,
    FillAmount,  // of its Image
    Active       // the object's active flag: on when the value is >= 0.5
};

struct AnimKey {
    float time = 0.f;  // seconds into the clip
    float value = 0.f;
};

struct AnimCurve {
    std::string path;  // target: "" = the animator's object, else child names joined by "/"
    AnimProperty property = AnimProperty::LocalPositionX;
    std::vector<AnimKey> keys;  // by time; linear between keys, held before the first and after the last
    float evaluate(float t) const;
};

struct AnimEvent {
    float time = 0.f;      // seconds into the clip
    std::string function;  // handler name, see Animator::setEventHandler
    int intParameter = 0;
};

struct AnimClip {
    std::string name;
    float length = 0.f;  // seconds
    std::vector<AnimCurve> curves;
    std::vector<AnimEvent> events;  // by time
};

struct AnimState {
    std::string name;
    int clip = -1;  // index in clips, -1 = no clip (a zero-length state)
    float speed = 1.f;
    bool loop = false;
};

enum class AnimConditionMode { If, IfNot, Greater, Less };

struct AnimCondition {
    int parameter = -1;                              // index in parameters
    AnimConditionMode mode = AnimConditionMode::If;  // If: trigger set or bool true; IfNot: bool false
    float threshold = 0.f;                           // floats
};

struct AnimTransition {
    int from = -1;  // state index, -1 = any state
    int to = 0;
    std::vector<AnimCondition> conditions;  // all must hold
    bool hasExitTime = false;
    float exitTime = 1.f;             // normalised time of the source state (fraction of its clip)
    float duration = 0.f;             // seconds of cross-fade, 0 = instant
    bool canTransitionToSelf = true;  // any-state transitions only
};

struct AnimatorController {
    std::string name;
    std::vector<AnimParameter> parameters;
    std::vector<AnimState> states;
    std::vector<AnimClip> clips;
    std::vector<AnimTransition> transitions;  // any-state ones are tried first, then in file order
    int defaultState = 0;

    int findState(std::string_view state) const;      // -1 when absent
    int findParameter(std::string_view param) const;  // -1 when absent
};

// Parses a controller from JSON text. On bad data returns nullptr and sets `error` to a message
// naming `source` and the faulty field.
std::shared_ptr<const AnimatorController> parseAnimatorController(std::string_view json,
                                                                  const std::string& source,
                                                                  std::string& error);
// Reads and parses a controller file.
std::shared_ptr<const AnimatorController> loadAnimatorController(const std::string& file, std::string& error);

}  // namespace ct
