#pragma once
// InputField: a one-line text entry. A press on it focuses it (the UiSystem keeps one focused
// field); while focused, typed text is inserted at the caret and Backspace, Delete, Left, Right,
// Home and End edit as usual. Enter, or a press anywhere else, ends editing and fires onEndEdit.
// `textComponent` shows the text, `placeholder` is shown only while the text is empty.
#include <cstddef>
#include <string>

#include "engine/core/listeners.h"
#include "engine/ui/selectable.h"
#include "engine/ui/text.h"

namespace ct {

class InputField : public Selectable {
    CT_COMPONENT(InputField)
public:
    std::string text;                              // UTF-8; change it through setText
    int characterLimit = 0;                        // code points; 0 = no limit
    Ref<Text> textComponent;                       // shows `text`
    Ref<Text> placeholder;                         // shown while `text` is empty
    Listeners<const std::string&> onValueChanged;  // after every change of the text
    Listeners<const std::string&> onEndEdit;       // when editing ends (Enter, focus lost)

    void setText(const std::string& value);  // clipped to characterLimit; fires onValueChanged
    void setTextWithoutNotify(const std::string& value);
    bool isFocused() const { return focused_; }
    std::size_t caret() const { return caret_; }  // byte offset in `text`, on a code point boundary

    // --- editing, while focused (the UiSystem feeds these from Input) ---
    void insert(const std::string& utf8);  // at the caret; drops control characters
    void backspace();
    void deleteForward();
    void moveCaret(int codePoints);
    void caretHome() { caret_ = 0; }
    void caretEnd() { caret_ = text.size(); }

    void pointerDown() override;  // takes the focus
    void onEnable() override;
    void onDisable() override;
    void inspect(Inspector& in) const override;

private:
    friend class UiSystem;
    void changed();
    void refreshTexts();
    bool focused_ = false;
    std::size_t caret_ = 0;
};

}  // namespace ct
