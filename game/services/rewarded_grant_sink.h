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

}  // namespace ct
