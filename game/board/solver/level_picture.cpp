/*
 * Draws a level as text: a header line, then the tubes row by row from the highest down, then the
 * certificate if there is one. Each row is printed line by line across all its tubes, so every
 * cell, base and label must be five characters wide to stay aligned.
 */
#include "game/board/solver/level_picture.h"

#include <algorithm>
#include <cstdio>
#include <map>

namespace ct::solver {

std::string levelPicture(const leveldata::LevelData& level) {
    // Rows by base height, highest first; tubes keep file order within a row.
    std::map<double, std::vector<int>, std::greater<>> rows;
    // Tubes share a row only if their y values are exactly equal.
    for (std::size_t i = 0; i < level.tubes.size(); ++i)
        rows[level.tubes[i].position.y].push_back(static_cast<int>(i));
    int colors = 0;
    {
        std::vector<bool> used(64, false);
        for (const auto& t : level.tubes)
            for (const auto& c : t.candies) colors += !used[c.color], used[c.color] = true;
    }
    char head[160];
    std::snprintf(head, sizeof head, "%s level %d: %d colours, %zu tubes, %d to sort\n",
                  level.kind == leveldata::LevelKind::Race ? "race" : "offline", level.levelNumber, colors,
                  level.tubes.size(), level.cylindersToSort);
    std::string out = head;
    for (const auto& [y, tubes] : rows) {
        out += "\n";
        // Slots count from the bottom while candies are stored top first. With two candies, slots
        // 3 and 2 print empty, slot 1 shows candies[0] and slot 0 shows candies[1].
        for (int slot = 3; slot >= 0; --slot) {
            for (int t : tubes) {
                const auto& candies = level.tubes[t].candies;  // top first
                const int n = static_cast<int>(candies.size());
                char cell[24];
                if (slot < n)
                    std::snprintf(cell, sizeof cell, "|%2d| ", candies[n - 1 - slot].color + 1);
                else
                    std::snprintf(cell, sizeof cell, "|  | ");
                out += cell;
            }
            out += "\n";
        }
        for (std::size_t k = 0; k < tubes.size(); ++k) out += "+--+ ";
        out += "\n";
        for (int t : tubes) {
            char label[24];
            // Labels are 0-based tube indices, while colours print from 1.
            std::snprintf(label, sizeof label, " %-3d ", t);
            out += label;
        }
        out += "\n";
    }
    if (level.certified)
        out += "\ncertified: " + std::to_string(level.certified->moves) + " moves" +
               (level.certified->optimal
                    ? " (optimal)"
                    : " (lower bound " + std::to_string(level.certified->lowerBound) + ")") +
               "\n";
    return out;
}

}  // namespace ct::solver
