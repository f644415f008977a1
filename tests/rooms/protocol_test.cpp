// Wire format: values, message round trips and the strict decoder.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <random>

#include "rooms/protocol/messages.h"

namespace ct::rooms {
namespace {

// Builds test messages from JSON, including ones our own encoder would not write, such as a float
// in a payload or a field too many.
Bytes msgpack(const nlohmann::json& j) { return nlohmann::json::to_msgpack(j); }

TEST(RoomsValue, MergeSetsReplacesAndRemoves) {
    Table t{{"a", 1}, {"b", "x"}};
    // A null in the changes removes the key, so a goes, b is replaced and c is added. No null is
    // left in the stored table.
    mergeInto(t, Table{{"b", "y"}, {"c", true}, {"a", nullptr}});
    EXPECT_EQ(t, (Table{{"b", "y"}, {"c", true}}));
}

TEST(RoomsValue, ExpectedValuesCompareAndAbsence) {
    const Table t{{"turn", 3}, {"mode", "race"}};
    EXPECT_TRUE(matchesExpected(t, Table{{"turn", 3}}));
    EXPECT_FALSE(matchesExpected(t, Table{{"turn", 4}}));
    EXPECT_FALSE(matchesExpected(t, Table{{"turn", "3"}}));  // types matter
    // An expected null means the key must be absent: "missing" matches because t lacks it, while
    // "mode" fails on the next line because it is set.
    EXPECT_TRUE(matchesExpected(t, Table{{"missing", nullptr}}));
    EXPECT_FALSE(matchesExpected(t, Table{{"mode", nullptr}}));
}

TEST(RoomsValue, DescriptionEscapesAnyBytes) {
    // The length counts five bytes: a, the quote, b, the newline and 0xff. The quote gets a
    // backslash, the other two come out in hex. In a table, a key with a space is quoted and a
    // plain one such as C0 is not.
    const Value v(std::string("a\"b\n\xff", 5));
    EXPECT_EQ(v.toString(), "\"a\\\"b\\x0a\\xff\"");
    EXPECT_EQ(toString(Table{{"C0", 0}, {"odd key", Table{{"x", true}}}}), "{C0=0,\"odd key\"={x=true}}");
}

TEST(RoomsWire, MessagesRoundTripEveryFieldKind) {
    JoinedRoomMsg m;
    // The NUL inside the name shows that strings travel by length; the explicit 5 keeps the
    // literal from ending at it.
    m.name = std::string("r\0oom", 5);
    m.localActor = 2;
    m.masterActor = 1;
    m.state.maxPlayers = 2;
    m.state.playerTtl = 120000;
    m.state.customProperties = {{"private", false}, {"C0", 0}, {"nested", Table{{"deep", Table{{"n", -7}}}}}};
    m.state.lobbyProperties = {"C0"};
    m.lobby = {"default", LobbyKind::Filter};
    m.actors = {{1, "Ann", "Ann#1", false, {{"Score", 3}}}, {2, "Bob", "", true, {}}};
    m.scene = "OnlineGameplay";
    m.sceneSeq = 4;
    ViewRecord v;
    v.viewId = 7;
    v.owner = 2;
    // The mask says which parts the values hold: three floats of position, then three of scale,
    // with nothing in between for the absent rotation.
    v.pose = {7, kPosePosition | kPoseScale, {1.5f, -2, 3, 1, 1, 1}};
    m.views = {v};

    std::string error;
    // Reading takes two steps: parseFrame() checks the envelope and finds the type, then decode()
    // reads the fields into a message of that type.
    auto frame = parseFrame(encode(m), error);
    ASSERT_TRUE(frame) << error;
    JoinedRoomMsg back;
    ASSERT_TRUE(decode(*frame, back, error)) << error;
    EXPECT_EQ(back.name, m.name);
    EXPECT_EQ(back.state.customProperties, m.state.customProperties);
    EXPECT_EQ(back.state.lobbyProperties, m.state.lobbyProperties);
    EXPECT_EQ(back.lobby, m.lobby);
    // Sizes are asserted before elements are indexed, so a short list ends the test instead of
    // reading past the end.
    ASSERT_EQ(back.actors.size(), 2u);
    EXPECT_EQ(back.actors[0].properties, (Table{{"Score", 3}}));
    EXPECT_TRUE(back.actors[1].inactive);
    ASSERT_EQ(back.views.size(), 1u);
    EXPECT_EQ(back.views[0].pose.values, v.pose.values);
    EXPECT_EQ(back.sceneSeq, 4);
}

TEST(RoomsWire, DecodingAnotherTypeIsRefused) {
    std::string error;
    auto frame = parseFrame(encode(JoinRoomOp{"abc", ""}), error);
    ASSERT_TRUE(frame);
    CreateRoomOp wrong;
    // The frame itself is sound, so it is the type check in decode() that must refuse it.
    EXPECT_FALSE(decode(*frame, wrong, error));
}

// One refused message; the text names the case when a check fails.
struct BadInput {
    const char* what;
    Bytes bytes;
};

class RoomsWireRefuses : public ::testing::TestWithParam<BadInput> {};

// A bad input may be stopped at either step, by parseFrame() or by decode(), and whichever refuses
// it must leave an error text. An exception from either would fail the test on its own.
TEST_P(RoomsWireRefuses, WithAnErrorAndNoThrow) {
    std::string error;
    auto frame = parseFrame(GetParam().bytes, error);
    if (frame) {
        // The envelope was fine: the fields must not be.
        RaiseEventOp m;
        EXPECT_FALSE(decode(*frame, m, error)) << GetParam().what;
    }
    EXPECT_FALSE(error.empty()) << GetParam().what;
}

// Writes a five-item message by hand: type, code, payload and two zeros. Each round adds a
// one-pair map whose key is k and whose value is whatever follows, so nested(2) carries {k: {k:
// 1}}. Writing bytes directly gives any depth without building the tables first.
Bytes nested(int depth) {
    Bytes b = {0x95, std::uint8_t(MsgType::RaiseEvent), 1};
    for (int i = 0; i < depth; ++i) b.insert(b.end(), {0x81, 0xa1, 'k'});
    b.push_back(0x01);
    b.insert(b.end(), {0x00, 0x00});
    return b;
}

// The early cases break the encoding or the envelope, several by claiming far more items or bytes
// than follow, so a claimed size must not be believed before the data is there. The later ones are
// mostly well-formed MessagePack that breaks a rule of the message's fields. The two nested cases
// aim at different limits, one for tables and one for the decoder.
INSTANTIATE_TEST_SUITE_P(
    Cases, RoomsWireRefuses,
    ::testing::Values(
        BadInput{"empty", {}},
        BadInput{"not an array", msgpack({{"t", 12}})},
        BadInput{"truncated", [] { Bytes b = encode(RaiseEventOp{}); b.pop_back(); return b; }()},
        BadInput{"trailing byte", [] { Bytes b = encode(RaiseEventOp{}); b.push_back(0); return b; }()},
        BadInput{"array claims 4 billion items", {0xdd, 0xff, 0xff, 0xff, 0xff, 0x0c}},
        BadInput{"map claims 65535 pairs", {0x92, 0x0c, 0xde, 0xff, 0xff}},
        BadInput{"string longer than the packet", {0x92, 0x0c, 0xdb, 0x7f, 0xff, 0xff, 0xff, 'a'}},
        BadInput{"unused type byte", {0x92, 0x0c, 0xc1}},
        BadInput{"binary type", {0x92, 0x0c, 0xc4, 0x01, 0x00}},
        BadInput{"type byte is a string", msgpack({"x", 1})},
        BadInput{"missing fields", msgpack({12, 1})},
        BadInput{"extra field", msgpack({12, 1, nlohmann::json::object(), 0, 0, 9})},
        BadInput{"float in a payload", msgpack({12, 1, {{"x", 1.5}}, 0, 0})},
        BadInput{"list in a payload", msgpack({12, 1, {{"x", {1, 2}}}, 0, 0})},
        BadInput{"int beyond 32 bits", msgpack({12, 1, {{"x", 5000000000LL}}, 0, 0})},
        BadInput{"code beyond 8 bits", msgpack({12, 300, nlohmann::json::object(), 0, 0})},
        BadInput{"receiver group out of range", msgpack({12, 1, nlohmann::json::object(), 7, 0})},
        BadInput{"key too long", msgpack({12, 1, {{std::string(200, 'k'), 1}}, 0, 0})},
        BadInput{"tables nested too deeply", nested(10)},
        BadInput{"nesting deeper than the decoder allows", nested(40)}));

TEST(RoomsWire, PoseMasksAndMerging) {
    EXPECT_TRUE(validPose({1, kPosePosition, {1, 2, 3}}));
    // The number of values must fit the mask exactly, and a mask of 0 or one with an unknown bit
    // is refused as well.
    EXPECT_FALSE(validPose({1, kPosePosition, {1, 2}}));
    EXPECT_FALSE(validPose({1, 0, {}}));
    EXPECT_FALSE(validPose({1, 8, {}}));
    // Starts empty. The first merge stores position 1 2 3 and rotation 0 0 0 1. The second
    // replaces the position with 4 5 6, keeps the rotation it does not mention and adds the scale,
    // so the values stay in the order position, rotation, scale: 3 + 4 + 3 = 10 floats.
    PoseUpdate stored{5, 0, {}};
    mergePose(stored, {5, kPosePosition | kPoseRotation, {1, 2, 3, 0, 0, 0, 1}});
    mergePose(stored, {5, kPosePosition | kPoseScale, {4, 5, 6, 2, 2, 2}});
    EXPECT_EQ(stored.mask, kPosePosition | kPoseRotation | kPoseScale);
    EXPECT_EQ(stored.values, (std::vector<float>{4, 5, 6, 0, 0, 0, 1, 2, 2, 2}));
}

// The fuzz target starts from these files: each message seed must be a message the server and
// client read today (a seed of an old protocol version is refused at once and fuzzes nothing).
TEST(RoomsWire, FuzzSeedsAreMessagesOfTheCurrentProtocol) {
    using Decoder = std::function<bool(const Frame&, std::string&)>;
    // Turns a message type into a table entry of its type byte and a decoder. The null pointer
    // only carries the type M and is never dereferenced.
    auto as = []<class M>(M*) -> std::pair<const std::uint8_t, Decoder> {
        return {std::uint8_t(M::kType), [](const Frame& f, std::string& e) {
                    M m;
                    return decode(f, m, e);
                }};
    };
    const std::map<std::uint8_t, Decoder> decoders{
        as((HelloOp*)nullptr), as((CreateRoomOp*)nullptr), as((JoinRandomOp*)nullptr), as((RaiseEventOp*)nullptr),
        as((SetPlayerPropsOp*)nullptr), as((SetRoomPropsOp*)nullptr), as((PoseOp*)nullptr), as((AnnounceViewsOp*)nullptr),
        as((RedeemTicketOp*)nullptr), as((JoinedRoomMsg*)nullptr), as((RedirectMsg*)nullptr)};
    int messages = 0;
    for (const auto& entry : std::filesystem::directory_iterator(CT_ROOMS_SEEDS_DIR)) {
        std::ifstream in(entry.path(), std::ios::binary);
        const Bytes seed((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        ASSERT_FALSE(seed.empty()) << entry.path();
        // The first byte is not part of the message: its low bit tells the two kinds of seed
        // apart, and for a message the rest, from the second byte on, is the frame.
        if (seed[0] & 1) continue;  // a filter text
        std::string error;
        const std::optional<Frame> f = parseFrame(std::span(seed).subspan(1), error);
        ASSERT_TRUE(f) << entry.path() << ": " << error;
        const auto d = decoders.find(f->type);
        // Must stop the test here, because d is dereferenced next.
        ASSERT_NE(d, decoders.end()) << entry.path() << ": message type " << int(f->type) << " (add it to this table)";
        EXPECT_TRUE(d->second(*f, error)) << entry.path() << ": " << error;
        ++messages;
    }
    // Keeps the test from passing on a directory that is empty or holds only filter texts.
    EXPECT_GE(messages, 10);
}

// The server reads poses with its own direct reader: it must never take a message the general
// decoder refuses, nor read one differently. Encoded poses, hand-written edge cases and many
// mutations of them, each compared with the general decoder's verdict.
TEST(RoomsWire, DirectPoseReaderAgreesWithTheDecoder) {
    // The reference verdict: true only if both the envelope and the fields are accepted.
    auto general = [](const Bytes& b, PoseOp& out) {
        std::string error;
        auto f = parseFrame(b, error);
        return f && decode(*f, out, error);
    };
    // Sizes are compared first, so the inner indexing stays in range. Floats are compared by their
    // bits: a NaN equals itself here, which == would deny, and 0 differs from -0.
    auto same = [](const PoseOp& a, const PoseOp& b) {
        if (a.updates.size() != b.updates.size()) return false;
        for (std::size_t i = 0; i < a.updates.size(); ++i) {
            const PoseUpdate &x = a.updates[i], &y = b.updates[i];
            if (x.viewId != y.viewId || x.mask != y.mask || x.values.size() != y.values.size()) return false;
            for (std::size_t k = 0; k < x.values.size(); ++k)
                if (std::memcmp(&x.values[k], &y.values[k], sizeof(float)) != 0) return false;
        }
        return true;
    };
    std::vector<Bytes> seeds;
    // What clients send: the reader must take these itself, or the server gains nothing.
    seeds.push_back(encode(PoseOp{{{3, kPosePosition, {1.5f, -2, 0}}}}));
    // Covers a negative and a large view id, very large and very small floats, and an update with
    // mask 0 and no values. Both readers must take that last one, although validPose() refuses it:
    // decoding and validation are separate checks.
    seeds.push_back(encode(PoseOp{{{-70000, kPosePosition | kPoseRotation, {1e30f, -1e-30f, 3, 0, 0, 0, 1}}, {2000000000, 0, {}}}}));
    PoseOp many;
    // Forty updates are more than the 15 that MessagePack's one-byte array header can count, so
    // the longer header is read too.
    for (int i = 0; i < 40; ++i) many.updates.push_back({i * 1000, kPosePosition | kPoseScale, {float(i), 2, 3, 4, 5, 6}});
    seeds.push_back(encode(many));
    for (const Bytes& b : seeds) {
        PoseOp direct, reference;
        ASSERT_TRUE(general(b, reference));
        // For these seeds declining is a failure, unlike in the mutation loop below, where the
        // direct reader may pass on a message.
        ASSERT_TRUE(readPoseOp(b, direct));
        EXPECT_TRUE(same(direct, reference));
    }
    // Forms no encoder of ours writes but the decoder takes or refuses: integers as floats,
    // a signed-form mask (refused), wide integers, NaN, a float beyond a float's range, trailing bytes.
    const std::vector<Bytes> hand = {
        {0x92, 0x11, 0x91, 0x93, 0x01, 0x01, 0x93, 0x01, 0xff, 0xd0, 0x85},        // ints and negative ints as values
        {0x92, 0x11, 0x91, 0x93, 0x01, 0xd0, 0x01, 0x90},                         // mask written as int8
        {0x92, 0x11, 0x91, 0x93, 0xd2, 0x80, 0x00, 0x00, 0x00, 0xcc, 0x01, 0x90}, // viewId int32 min
        {0x92, 0x11, 0x91, 0x93, 0xce, 0x80, 0x00, 0x00, 0x00, 0x01, 0x90},       // viewId past int32
        {0x92, 0x11, 0x91, 0x93, 0x01, 0x01, 0x91, 0xcb, 0x7f, 0xf8, 0, 0, 0, 0, 0, 0},       // NaN
        {0x92, 0x11, 0x91, 0x93, 0x01, 0x01, 0x91, 0xcb, 0x47, 0xf0, 0, 0, 0, 0, 0, 0},       // 2^128
        {0x92, 0x11, 0x91, 0x93, 0x01, 0x01, 0x91, 0xcf, 0xff, 0, 0, 0, 0, 0, 0, 0},          // uint64 value
        {0x92, 0x11, 0x91, 0x93, 0x01, 0x01, 0x90, 0xc0},                         // a byte after the message
        {0x92, 0x11, 0xdc, 0x00, 0x01, 0x93, 0x01, 0x01, 0x90},                   // array16 of one update
        {0x92, 0x11, 0x92, 0x93, 0x01, 0x01, 0x90},                               // two updates promised, one there
        {0x92, 0x12, 0x91, 0x93, 0x01, 0x01, 0x90},                               // not a Pose
    };
    std::vector<Bytes> cases = hand;
    // A fixed seed gives the same cases on every run, so a case number in a failure message can be
    // found again.
    std::mt19937 rng(24);
    for (const Bytes& seed : seeds)
        for (int i = 0; i < 4000; ++i) {
            Bytes b = seed;
            // One to three edits keep most of the message intact, so many mutations get past the
            // first bytes. With 4000 from each of the three seeds and the 11 written by hand,
            // 12011 cases are compared.
            const int edits = 1 + int(rng() % 3);
            // The empty check protects the remainder by b.size() below from a division by zero.
            for (int e = 0; e < edits && !b.empty(); ++e) {
                const std::size_t at = rng() % b.size();
                switch (rng() % 4) {
                    case 0: b[at] = std::uint8_t(rng()); break;
                    case 1: b[at] ^= std::uint8_t(1u << (rng() % 8)); break;
                    // Removing or inserting a byte shifts all that follows, so lengths and type
                    // bytes no longer line up with the data.
                    case 2: b.erase(b.begin() + long(at)); break;
                    default: b.insert(b.begin() + long(at), std::uint8_t(rng())); break;
                }
            }
            cases.push_back(std::move(b));
        }
    int taken = 0;
    for (const Bytes& b : cases) {
        PoseOp direct, reference;
        const bool generalTakes = general(b, reference);
        // Agreement is required in one direction only. The direct reader may decline a message
        // that the decoder takes, but once it takes one, the decoder must take it too and read the
        // same values.
        if (!readPoseOp(b, direct)) continue;
        ++taken;
        // The case number is the position in cases: 0 to 10 are the hand-written ones, 11 to 4010
        // come from the first seed, and so on.
        ASSERT_TRUE(generalTakes) << "the direct reader took what the decoder refuses: case " << (&b - cases.data());
        ASSERT_TRUE(same(direct, reference)) << "read differently: case " << (&b - cases.data());
    }
    // If the direct reader declined every case, the loop would have compared nothing.
    EXPECT_GT(taken, 0);
}

}  // namespace
}  // namespace ct::rooms
