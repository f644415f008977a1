#pragma once
// One of the board's hooks into the subsystems above it (see README.md in this folder).

namespace ct {

// A candy's network view (on the candy's own object) in the online race.
class CandyNetworkView {
public:
    virtual ~CandyNetworkView() = default;
    virtual void requestOwnership() = 0;  // hand the view to the local player
};

}  // namespace ct
