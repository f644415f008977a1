// Finding things in the hierarchy: components by type, objects by type and by path.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <glm/geometric.hpp>

#include "engine/core/world.h"
#include "engine/log/log.h"
#include "tests/engine/core/test_components.h"

namespace ct {
namespace {

using ::testing::ElementsAre;

// Carries an id so that a test can tell which of several equal-typed components a lookup returned.
class Marker : public Component {
    CT_COMPONENT(Marker)
public:
    explicit Marker(std::string id) : id(std::move(id)) {}
    std::string id;
};
// Derived from Marker to check that a lookup by base type finds it too, while a lookup by its own
// type skips plain markers.
class SpecialMarker : public Marker {
    CT_COMPONENT(SpecialMarker)
public:
    using Marker::Marker;
};

// Keeps the order of the lookup, so ElementsAre on the result checks the order as well as the
// contents.
template <class T>
std::vector<std::string> ids(const std::vector<T*>& found) {
    std::vector<std::string> out;
    for (const T* m : found) out.push_back(m->id);
    return out;
}

class Hierarchy : public ::testing::Test {
protected:
    // R ─┬─ A ── A1 (inactive)
    //    ├─ B (inactive) ── B1
    //    └─ C  (two markers, the second a SpecialMarker)
    void SetUp() override {
        log::setConsoleLevel(log::Level::Error);
        r = &world.createObject("R");
        a = &world.createObject("A", r);
        a1 = &world.createObject("A1", a);
        b = &world.createObject("B", r);
        b1 = &world.createObject("B1", b);
        c = &world.createObject("C", r);
        for (auto [o, id] : {std::pair{r, "r"}, {a, "a"}, {a1, "a1"}, {b, "b"}, {b1, "b1"}, {c, "c"}})
            o->addComponent<Marker>(id);
        // Added after C's plain marker, so lookups on C by Marker give "c" first and "c-special"
        // second.
        c->addComponent<SpecialMarker>("c-special");
        a1->setActive(false);
        b->setActive(false);
    }

    // Owns the objects; the pointers below only refer into it.
    World world;
    GameObject *r, *a, *a1, *b, *b1, *c;
};

TEST_F(Hierarchy, ComponentsInChildrenComeInHierarchyOrder) {
    // B1 is missing although it was never deactivated itself: an inactive parent makes its whole
    // subtree inactive.
    EXPECT_THAT(ids(r->getComponentsInChildren<Marker>()), ElementsAre("r", "a", "c", "c-special"));
    EXPECT_THAT(ids(r->getComponentsInChildren<Marker>(true)),
                ElementsAre("r", "a", "a1", "b", "b1", "c", "c-special"));
    EXPECT_THAT(ids(r->getComponentsInChildren<SpecialMarker>()), ElementsAre("c-special"));
    EXPECT_TRUE(b->getComponentsInChildren<Marker>().empty());  // inactive itself
    EXPECT_EQ(r->getComponentInChildren<Marker>()->id, "r");    // itself first
    EXPECT_EQ(a->getComponentInChildren<Marker>(true)->id, "a");
    // A1 is inactive, so without the flag even its own marker does not count.
    EXPECT_EQ(a1->getComponentInChildren<Marker>(), nullptr);
    EXPECT_THAT(ids(c->getComponents<Marker>()), ElementsAre("c", "c-special"));
    EXPECT_EQ(c->getComponent<SpecialMarker>()->id, "c-special");
}

TEST_F(Hierarchy, ComponentInParentIsTheNearestAncestorWithOne) {
    GameObject& leaf = world.createObject("Leaf", b1);  // no marker of its own
    // By default inactive ancestors count, so B1 is found although B above it is inactive.
    EXPECT_EQ(leaf.getComponentInParent<Marker>()->id, "b1");
    EXPECT_EQ(b1->getComponentInParent<Marker>()->id, "b1");  // itself counts
    EXPECT_EQ(leaf.getComponentInParent<SpecialMarker>(), nullptr);
    // Without inactive objects, the inactive chain up to B is skipped: only R is left.
    EXPECT_EQ(leaf.getComponentInParent<Marker>(false)->id, "r");
    EXPECT_EQ(a->getComponentInParent<Marker>(false)->id, "a");
}

TEST_F(Hierarchy, FindObjectOfTypeSearchesTheLoadedScenesInOrder) {
    EXPECT_EQ(world.findObjectOfType<Marker>()->id, "r");
    EXPECT_EQ(world.findObjectOfType<SpecialMarker>()->id, "c-special");
    c->setActive(false);
    EXPECT_EQ(world.findObjectOfType<SpecialMarker>(), nullptr);
    EXPECT_EQ(world.findObjectOfType<SpecialMarker>(true)->id, "c-special");
    // C is still inactive here, so both of its markers are left out along with those of A1, B and
    // B1.
    EXPECT_THAT(ids(world.findObjectsOfType<Marker>()), ElementsAre("r", "a"));

    GameObject& keeper = world.createObject("Keeper");
    keeper.addComponent<Marker>("keeper");
    // Moves Keeper out of the active scene. The search goes through that scene first, so Keeper
    // comes last below although it was created before Late.
    world.dontDestroyOnLoad(keeper);
    GameObject& late = world.createObject("Late");  // in the active scene, after Keeper was moved out
    late.addComponent<Marker>("late");
    EXPECT_THAT(ids(world.findObjectsOfType<Marker>()), ElementsAre("r", "a", "late", "keeper"));
}

TEST_F(Hierarchy, LookupsSkipComponentsBeingDestroyed) {
    // No step runs between this call and the lookups, so the component has to disappear from them
    // at once, even when inactive ones are included.
    world.destroy(*c->getComponent<SpecialMarker>());
    EXPECT_EQ(world.findObjectOfType<SpecialMarker>(true), nullptr);
    EXPECT_THAT(ids(c->getComponents<Marker>()), ElementsAre("c"));
}

// Checks paths in both directions: each object gives the expected path, and that path finds the
// same object again. An index counts only siblings of the same name and is left out for the first,
// so Lid between the tubes does not shift their numbers.
TEST(Paths, DuplicateNamesAreNumberedAndEveryPathLeadsBack) {
    log::setConsoleLevel(log::Level::Error);
    World world;
    GameObject& level = world.createObject("Level");
    GameObject& tube0 = world.createObject("Tube", &level);
    GameObject& lid = world.createObject("Lid", &level);
    GameObject& tube1 = world.createObject("Tube", &level);
    GameObject& tube2 = world.createObject("Tube", &level);
    GameObject& ball = world.createObject("Ball", &tube2);
    GameObject& ball1 = world.createObject("Ball", &tube2);
    // Root objects are numbered like children, so the second Level becomes "Level[1]".
    GameObject& level1 = world.createObject("Level");
    GameObject& music = world.createObject("Music");
    GameObject& track = world.createObject("Track", &music);
    world.dontDestroyOnLoad(music);

    struct Case {
        GameObject* object;
        const char* path;
    };
    const Case cases[] = {
        {&level, "Level"},
        {&tube0, "Level/Tube"},
        {&lid, "Level/Lid"},
        {&tube1, "Level/Tube[1]"},
        {&tube2, "Level/Tube[2]"},
        {&ball, "Level/Tube[2]/Ball"},
        {&ball1, "Level/Tube[2]/Ball[1]"},
        {&level1, "Level[1]"},
        {&music, "DontDestroyOnLoad/Music"},
        {&track, "DontDestroyOnLoad/Music/Track"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.object->path(), c.path);
        EXPECT_EQ(world.findByPath(c.path), c.object) << c.path;
    }
    EXPECT_EQ(world.findByPath("Level/Tube[0]"), &tube0);  // an explicit [0] is the first

    // None of these may fall back to a near match. Tube[3] is past the last of three tubes, an
    // empty segment matches nothing, Music is found only under its scene prefix, the prefix alone
    // names no object, and Level/Ball leaves out the tube in between.
    for (const char* missing : {"", "Nothing", "Level/Tube[3]", "Level/Tube[x]", "Level//Tube", "Level/",
                                "Music", "DontDestroyOnLoad", "DontDestroyOnLoad/Level", "Level/Ball"})
        EXPECT_EQ(world.findByPath(missing), nullptr) << '"' << missing << '"';

    // Paths follow the hierarchy as it changes.
    tube0.setSiblingIndex(3);
    // The children are now Lid, tube1, tube2, tube0, so the tubes are renumbered in that order and
    // tube1 loses its index.
    EXPECT_EQ(tube1.path(), "Level/Tube");
    EXPECT_EQ(tube0.path(), "Level/Tube[2]");
    ball.setParent(&lid);
    EXPECT_EQ(ball.path(), "Level/Lid/Ball");
    // Two changes show here: tube2 is now the second tube, and with ball gone ball1 is the only
    // Ball left and needs no index.
    EXPECT_EQ(ball1.path(), "Level/Tube[1]/Ball");
}

TEST(Reparenting, WorldPositionStaysUnlessAskedOtherwise) {
    World world;
    GameObject& board = world.createObject("Board");
    board.transform().localPosition = {10, 0, 0};
    board.transform().localScale = {2, 2, 2};
    GameObject& candy = world.createObject("Candy");
    candy.transform().localPosition = {12, 4, 0};
    // By default the world position is kept and the local one recomputed: (12 - 10) / 2 = 1 and 4
    // / 2 = 2. World scale stays 1 too, so the local scale has to make up for the board's 2.
    candy.setParent(&board);
    EXPECT_NEAR(glm::distance(candy.transform().position(), glm::vec3(12, 4, 0)), 0.f, 1e-5f);
    EXPECT_NEAR(glm::distance(candy.transform().localPosition, glm::vec3(1, 2, 0)), 0.f, 1e-5f);
    EXPECT_NEAR(glm::distance(candy.transform().lossyScale(), glm::vec3(1)), 0.f, 1e-5f);
    GameObject& other = world.createObject("Other");
    other.transform().localPosition = {0, 100, 0};
    // With false the local values are kept instead, so the candy moves in the world: (1, 2, 0)
    // under a parent at (0, 100, 0) gives (1, 102, 0).
    candy.setParent(&other, false);
    EXPECT_NEAR(glm::distance(candy.transform().position(), glm::vec3(1, 102, 0)), 0.f, 1e-5f);
    candy.setParent(&candy);  // a cycle is refused
    EXPECT_EQ(candy.parent(), &other);
}

}  // namespace
}  // namespace ct
