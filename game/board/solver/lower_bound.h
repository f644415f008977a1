#pragma once
// The search's admissible and consistent estimate of the moves still needed.
#include <array>
#include <cstdint>
#include <vector>

#include "game/board/solver/tube_word.h"

namespace ct::solver {

// Why it is a lower bound. In the final state each sorted tube F holds four candies of one colour c. The
// candies of F that never moved form a bottom prefix of F's original stack, all of colour c, so at most
// the bottom run r of F (at most 3 for a tube dealt full, whose top must leave before it can count). The
// other 4 - r candies of c arrive by at least one move each. A candy of colour c that sits in F above a
// candy of another colour must leave F (the wrong candy below it has to go) and come back: one more move
// each. So sorting colour c into F costs at least 4 + n_c(F) - 2 r_c(F), where n_c(F) counts the c
// candies in F and r_c(F) is F's bottom run when that run has colour c (else 0). Each colour takes the
// cheapest tube; the costs of different colours count moves of different candies, so they add up.
//
// The cycle term (+1). A solution of exactly that length moves every counted candy once, straight to its
// colour's tube, and that tube must be clean then (everything above its kept run gone). Call a colour
// "hard" when all its cheapest tubes start with a run of it (cost below 4), and let c wait for d when c's
// tube holds a d candy above c's run: d's tube must be clean before that candy can leave, and it must
// leave before c's tube is clean. If every choice of cheapest tubes for the hard colours leaves such
// waiting in a cycle, some candy needs an extra move. Colours that are not hard are assumed free (they
// might finish in an empty tube), which only weakens the bound. Whether some choice is acyclic is decided
// exactly by peeling colours that wait for no unpeeled colour.
//
// A colour with 8 or more candies fills several tubes; its candies may pass between its own tubes, so it
// counts only 4 - r per tube over its best runs, and there is no cycle term (nor when fewer tubes than
// colours must be sorted: then the cheapest colours are taken).
//
// Why it is consistent (drops by at most one per move, so A* never reopens a state): a move changes only
// the moved candy's colour's costs, each by at most one. If that lowers the cost sum, the candy either
// landed on its colour's clean tube (that colour had a cheapest tube with nothing above its run before the
// move too, so it peeled then as well) or left its own colour's tube from above a wrong candy (the parent
// then lacks only a waiting edge onto that colour); either way an acyclic choice after the move was one
// before it, so the cycle term cannot fall at the same time.
class LowerBound {
public:
    // colorCounts[c] = candies of colour c (multiples of 4); cylindersToSort = tubes to sort.
    LowerBound(const std::vector<int>& colorCounts, int cylindersToSort);

    // The estimate for a state of `n` packed tubes; 0 exactly when the state is complete.
    int operator()(const tubeword::Word* tubes, int n) const;

private:
    int slowEstimate(const tubeword::Word* tubes, int n) const;
    static bool blockedInCycle(std::uint32_t hard, const std::array<std::uint8_t, 32>& optionCount,
                               const std::array<std::array<std::uint32_t, 4>, 32>& optionAbove);

    std::vector<int> colors_;      // colours present
    std::array<int, 32> units_{};  // tubes each colour fills (count / 4)
    int cylindersToSort_ = 0;
    int totalUnits_ = 0;
    bool simple_ = false;  // every colour fills one tube and all must be sorted
};

}  // namespace ct::solver
