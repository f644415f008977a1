// A second game on a held data folder: it plays from the saved values without saving, and takes the
// folder over once the first game lets go, its own changes merged into what the first one saved.
#include <gtest/gtest.h>

#include <memory>

#include "engine/store/data_dir.h"
#include "engine/store/handover_store.h"
#include "engine/store/open_store.h"
#include "engine/store/sqlite_store.h"
#include "tests/support/temp_dir.h"

namespace ct {
namespace {

struct FirstGame {
    DataDirResult dir;
    std::unique_ptr<SettingsStore> store;
    explicit FirstGame(const std::filesystem::path& folder) : dir(prepareDataDir(folder)) {
        store = openSettingsStore(dir).store;
    }
    void quit() {
        store.reset();
        dir.lock = DataDirLock();
    }
};

TEST(HandoverStore, WaitsWithoutSavingThenTakesOverMergingItsChanges) {
    test::TempDir tmp;
    FirstGame first(tmp.path());
    ASSERT_TRUE(first.dir.lock.held());
    first.store->setInt("level", 3);
    first.store->setInt("gems", 50);
    first.store->setString("name", "Ann");
    ASSERT_TRUE(first.store->flush());

    DataDirResult seconds = prepareDataDir(tmp.path());
    ASSERT_FALSE(seconds.lock.held());
    // Larger wins for "level", this game's value for the rest.
    HandoverStore::Merge merge = [](std::string_view key, const SettingValue* saved, const SettingValue& mine) {
        if (key == "level" && saved) return SettingValue(std::max(std::get<int>(*saved), std::get<int>(mine)));
        return mine;
    };
    OpenedStore opened = openSettingsStore(seconds, merge);
    auto* second = dynamic_cast<HandoverStore*>(opened.store.get());
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->getInt("level"), 3) << "it starts from what was saved";
    EXPECT_TRUE(second->healthy()) << "nothing to lose before its first change";
    EXPECT_FALSE(second->playerNotice().empty()) << "but the player is told it does not save";

    second->setInt("level", 2);   // behind the first game: merged up
    second->setInt("gems", 80);   // its own wins
    second->setString("skin", "blue");
    EXPECT_FALSE(second->healthy());
    first.store->setInt("level", 5);  // the first game plays on meanwhile
    ASSERT_TRUE(first.store->flush());
    second->retry();
    EXPECT_FALSE(second->savingNow()) << "the first game still holds the folder";

    first.quit();
    second->retry();
    ASSERT_TRUE(second->savingNow());
    EXPECT_TRUE(second->flush());
    EXPECT_TRUE(second->healthy());
    EXPECT_TRUE(second->playerNotice().empty());
    EXPECT_EQ(second->getInt("level"), 5);
    EXPECT_EQ(second->getInt("gems"), 80);
    EXPECT_EQ(second->getString("name"), "Ann") << "what it never changed stays as the first game left it";
    second->setInt("after", 1);  // saves as usual from now on
    opened.store.reset();

    std::string why;
    std::optional<ValueMap> onDisk = SqliteStore::readSnapshot(settingsFile(tmp.path()), why);
    ASSERT_TRUE(onDisk) << why;
    EXPECT_EQ(onDisk->findInt("level"), 5);
    EXPECT_EQ(onDisk->findInt("gems"), 80);
    EXPECT_EQ(onDisk->findString("skin"), "blue");
    EXPECT_EQ(onDisk->findInt("after"), 1);
}

}  // namespace
}  // namespace ct
