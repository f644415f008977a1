/*
 * Drives a toggle and a text field with simulated taps, typed text and keys, and compares what
 * they report with what they hold. A tap gives the field the focus, text and keys then go to it,
 * and Enter or a press elsewhere ends the editing. Callbacks append to vectors, so the tests check
 * the order and number of notifications as well as the values.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/ui/input_field.h"
#include "engine/core/listeners.h"
#include "engine/ui/text.h"
#include "engine/ui/toggle.h"
#include "engine/ui/ui_system.h"
#include "tests/engine/ui/ui_fixture.h"

namespace ct {
namespace {

using test::UiWorld;

TEST(Toggle, ClickFlipsAndNotifiesOnlyOnChange) {
    UiWorld ui;
    GameObject& row = ui.rect("Music", {0.f, 0.f}, {300.f, 100.f});
    row.addComponent<Image>();
    GameObject& check = ui.rect("Check", {0.f, 0.f}, {80.f, 80.f}, &row);
    Image& mark = check.addComponent<Image>();
    Toggle& toggle = row.addComponent<Toggle>();
    toggle.graphic = &mark;
    std::vector<bool> seen;
    Connection heard = toggle.onValueChanged.connect([&](bool on) { seen.push_back(on); });

    // The toggle starts on, so this tap turns it off and hides the check mark.
    ui.tap(row);
    EXPECT_FALSE(toggle.isOn);
    EXPECT_FALSE(mark.enabled());
    toggle.setIsOn(false);  // unchanged: silent
    toggle.setIsOnWithoutNotify(true);
    EXPECT_TRUE(mark.enabled());
    toggle.setIsOn(false);
    toggle.interactable = false;
    ui.tap(row);
    EXPECT_FALSE(toggle.isOn);
    // One entry comes from the first tap and one from the setIsOn(false) after the silent switch
    // back on; the tap on the non-interactable toggle adds none.
    EXPECT_EQ(seen, (std::vector<bool>{false, false}));
}

// The callbacks capture this, so the object must stay where it was built: a copy or move would
// leave them pointing at the old one.
struct NameField {
    std::vector<std::string> changes, ends;  // first: the world's teardown still ends the editing
    UiWorld ui;
    GameObject* box = nullptr;
    InputField* field = nullptr;
    Text* shown = nullptr;
    Text* hint = nullptr;

    NameField() {
        box = &ui.rect("Name", {0.f, 300.f}, {600.f, 100.f});
        box->addComponent<Image>();
        shown = &ui.rect("Text", {0.f, 0.f}, {600.f, 100.f}, box).addComponent<Text>();
        hint = &ui.rect("Placeholder", {0.f, 0.f}, {600.f, 100.f}, box).addComponent<Text>();
        hint->text = "Enter name...";
        field = &box->addComponent<InputField>();
        field->textComponent = shown;
        field->placeholder = hint;
        field->onValueChanged.connect([this](const std::string& s) { changes.push_back(s); }).release();
        field->onEndEdit.connect([this](const std::string& s) { ends.push_back(s); }).release();
        ui.step();
    }
    // The whole string goes in as one event before the step: "Ann" is reported as one change, not
    // three.
    void type(const std::string& s) {
        ui.input().text(s);
        ui.step();
    }
    void key(Key k) {
        ui.input().key(k);
        ui.step();
    }
};

TEST(InputField, TypingReachesOnlyTheFocusedField) {
    NameField f;
    f.type("ignored");  // not focused yet
    EXPECT_EQ(f.field->text, "");
    EXPECT_TRUE(f.hint->enabled());

    f.ui.tap(*f.box);
    EXPECT_TRUE(f.field->isFocused());
    f.type("Ann");
    EXPECT_EQ(f.field->text, "Ann");
    EXPECT_EQ(f.shown->text, "Ann");
    EXPECT_FALSE(f.hint->enabled());
    f.key(Key::Backspace);
    EXPECT_EQ(f.field->text, "An");
    f.key(Key::Enter);
    EXPECT_FALSE(f.field->isFocused());
    EXPECT_EQ(f.changes, (std::vector<std::string>{"Ann", "An"}));
    EXPECT_EQ(f.ends, (std::vector<std::string>{"An"}));
    f.type("x");
    EXPECT_EQ(f.field->text, "An");
}

TEST(InputField, PressElsewhereEndsEditing) {
    NameField f;
    f.ui.tap(*f.box);
    f.type("Bo");
    // An empty spot far from the box, so the press ends the editing without focusing anything
    // else.
    f.ui.tap({5.f, 5.f});
    EXPECT_FALSE(f.field->isFocused());
    EXPECT_EQ(f.ends, (std::vector<std::string>{"Bo"}));
    EXPECT_EQ(f.ui.world.service<UiSystem>().focused(), nullptr);
}

TEST(InputField, EditingKeepsWholeCodePointsAndTheLimit) {
    NameField f;
    f.field->characterLimit = 4;
    f.ui.tap(*f.box);
    f.type("Zo\xC3\xAB!?");  // "Zoë!?": the fifth character is over the limit
    EXPECT_EQ(f.field->text, "Zo\xC3\xAB!");
    // The caret stood after the "!", so one step left puts it right behind the ë.
    f.key(Key::Left);
    f.key(Key::Backspace);  // removes the two bytes of ë
    EXPECT_EQ(f.field->text, "Zo!");
    f.key(Key::Home);
    f.key(Key::Delete);
    EXPECT_EQ(f.field->text, "o!");
    // Home and Delete left the caret at the start, so the M lands before the "o".
    f.type("\tM\n");  // control characters are dropped
    EXPECT_EQ(f.field->text, "Mo!");

    // Text set from code is cut to the limit too, and the callback gets the cut text. That is why
    // setting "Alex" next counts as no change.
    f.field->setText("Alexandra");
    EXPECT_EQ(f.field->text, "Alex");
    EXPECT_EQ(f.changes.back(), "Alex");
    std::size_t before = f.changes.size();
    f.field->setText("Alex");  // unchanged: silent
    // Skips the callback but still refreshes the placeholder, which shows again for the empty
    // text.
    f.field->setTextWithoutNotify("");
    EXPECT_EQ(f.changes.size(), before);
    EXPECT_TRUE(f.hint->enabled());
}

}  // namespace
}  // namespace ct
