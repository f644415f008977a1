// Behaviour every settings store shares, run against the in-memory and the SQLite store alike.
#include "engine/store/memory_store.h"
#include "engine/store/sqlite_store.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <memory>

namespace ct {
namespace {

// Runs one set of tests against two kinds of settings store, in memory and SQLite, so that both
// behave alike to a caller. kKinds pairs each name with a factory; SetUp() calls the factory with
// a fresh temporary folder for each test, and the test bodies then use only the SettingsStore
// interface. A separate test covers a MemoryStore that starts from saved values and is given a
// reason why it cannot save.
struct StoreKind {
    const char* name;
    std::function<std::unique_ptr<SettingsStore>(const std::filesystem::path& dir)> make;
};

class SettingsStoreTest : public ::testing::TestWithParam<StoreKind> {
protected:
    void SetUp() override {
        store = GetParam().make(dir.path());
        // A fatal failure in SetUp() makes googletest skip the test body, so the bodies can use
        // the store without a null check.
        ASSERT_NE(store, nullptr);
    }
    // Declared before the store so that it is destroyed after it: the store closes its file while
    // the folder still exists.
    test::TempDir dir;
    std::unique_ptr<SettingsStore> store;
};

TEST_P(SettingsStoreTest, AbsentKeysReadTheirFallback) {
    EXPECT_EQ(store->getInt("CurrentLevel", 1), 1);
    EXPECT_EQ(store->getInt("Currency"), 0);
    EXPECT_EQ(store->getString("PlayerName", "Guest"), "Guest");
    EXPECT_EQ(store->getString("PlayerName"), "");
    // The find functions return an empty optional for an absent key, which tells it apart from a
    // stored 0 or empty string.
    EXPECT_FALSE(store->findInt("Currency"));
    EXPECT_FALSE(store->findString("PlayerName"));
    EXPECT_FALSE(store->hasKey("Currency"));
    EXPECT_TRUE(store->healthy());
    EXPECT_EQ(store->lastError(), "");
}

TEST_P(SettingsStoreTest, WrittenValuesReadBackAndOverwrite) {
    store->setInt("CurrentLevel", 7);
    store->setString("PlayerName", "Ann#1234");
    EXPECT_EQ(store->getInt("CurrentLevel", 1), 7);
    EXPECT_EQ(store->getString("PlayerName", "Guest"), "Ann#1234");
    store->setInt("CurrentLevel", 8);
    store->setString("PlayerName", "Bo");
    EXPECT_EQ(store->findInt("CurrentLevel"), 8);
    EXPECT_EQ(store->findString("PlayerName"), "Bo");
    EXPECT_TRUE(store->hasKey("CurrentLevel"));
}

TEST_P(SettingsStoreTest, AKeyHoldsOneValueOfOneType) {
    store->setString("k", "text");
    EXPECT_EQ(store->getInt("k", 42), 42);  // an int read of a string key sees no int
    EXPECT_FALSE(store->findInt("k"));
    store->setInt("k", 5);  // and a write of the other type replaces it
    EXPECT_EQ(store->getString("k", "none"), "none");
    EXPECT_EQ(store->getInt("k"), 5);
    EXPECT_TRUE(store->hasKey("k"));
}

TEST_P(SettingsStoreTest, DeletedKeysReadAsAbsent) {
    store->setInt("levelUnlocked12", 1);
    store->deleteKey("levelUnlocked12");
    // Deleting a key that was not there is no error and leaves the store healthy.
    store->deleteKey("never-written");
    EXPECT_FALSE(store->hasKey("levelUnlocked12"));
    EXPECT_EQ(store->getInt("levelUnlocked12", -1), -1);
    EXPECT_TRUE(store->healthy());
}

TEST_P(SettingsStoreTest, FamiliesOfKeysNeverShareAValue) {
    store->setInt("levelUnlocked1", 1);
    EXPECT_EQ(store->getInt("levelUnlocked10"), 0);
    // Keys are compared whole: neither a longer key nor a bare prefix sees the value of
    // levelUnlocked1.
    EXPECT_EQ(store->getInt("levelUnlocked"), 0);
}

TEST_P(SettingsStoreTest, FlushedWritesAreSavedAndHealthy) {
    store->setInt("CurrentLevel", 3);
    // A value written and deleted before the flush must not stay behind as unsaved.
    store->deleteKey("CurrentLevel");
    store->setString("PlayerName", "Ann");
    EXPECT_TRUE(store->flush()) << store->lastError();
    EXPECT_EQ(store->unsavedKeys(), 0u);
}

// A game that did not get the data folder: it plays on the saved values and says nothing is saved.
TEST(MemoryStore, ASnapshotThatMustNotSaveReportsEveryChangedKey) {
    ValueMap saved;
    saved.set("CurrentLevel", 5);
    MemoryStore s(std::move(saved), "not saved: another game uses the folder");
    EXPECT_EQ(s.getInt("CurrentLevel"), 5);
    EXPECT_TRUE(s.healthy()) << "nothing is lost before the first change";
    s.setInt("CurrentLevel", 6);
    s.setInt("CurrentLevel", 7);
    s.deleteKey("Currency");
    EXPECT_EQ(s.getInt("CurrentLevel"), 7);
    EXPECT_FALSE(s.flush());
    EXPECT_FALSE(s.healthy());
    // CurrentLevel was written twice but counts once, and deleting Currency counts although the
    // saved values did not hold it, which makes 2.
    EXPECT_EQ(s.unsavedKeys(), 2u);
    EXPECT_EQ(s.lastError(), "not saved: another game uses the folder");
}

// The names become part of the test names, so they have to be unique and made of letters, digits
// or underscores.
const StoreKind kKinds[] = {
    {"Memory", [](const std::filesystem::path&) { return std::make_unique<MemoryStore>(); }},
    {"Sqlite",
     [](const std::filesystem::path& dir) -> std::unique_ptr<SettingsStore> {
         // A failed open yields a null store, which SetUp() reports.
         return SqliteStore::open(dir / "settings.sqlite3").store;
     }},
};
INSTANTIATE_TEST_SUITE_P(Kinds, SettingsStoreTest, ::testing::ValuesIn(kKinds),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace ct
