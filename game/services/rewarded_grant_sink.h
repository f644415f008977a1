#pragma once
// RewardedGrantSink: who receives the reward of a rewarded ad watched to its end. The offline
// game manager provides it in the world's registry (provide<RewardedGrantSink>()); the ads
// controller finds it there, so services never depend on the game flow.
namespace ct {

class RewardedGrantSink {
public:
    virtual ~RewardedGrantSink() = default;
    // Main thread, once per earned reward.
    virtual void RewardedGranted() = 0;
};

// A part that asked for the rewarded ad now on screen for a reward of its own (an assist on the game
// screen). The sink hands each earned reward to it first; it returns true when the reward was its.
class RewardedGrantClaim {
public:
    virtual ~RewardedGrantClaim() = default;
    virtual bool claimRewardedGrant() = 0;
};

}  // namespace ct
