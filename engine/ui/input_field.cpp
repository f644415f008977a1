/*
 * Edits one line of UTF-8 text around a caret that is a byte offset. Each edit steps over whole
 * code points and then calls changed(), which updates the two label components before it tells the
 * listeners; setTextWithoutNotify stops after the labels. Focus is shared with UiSystem, whose
 * focus() sets and clears focused_ and places the caret at the end.
 */
#include "engine/ui/input_field.h"

#include "engine/core/world.h"
#include "engine/ui/ui_system.h"

namespace ct {

namespace {

// UTF-8 bytes after the first of a code point have the top bits 10. For the two bytes C3 A9, C3 &
// C0 is C0 (a start) and A9 & C0 is 80 (a continuation).
bool continuation(unsigned char c) {
    return (c & 0xC0) == 0x80;
}

std::size_t codePoints(const std::string& s) {
    std::size_t n = 0;
    for (unsigned char c : s)
        if (!continuation(c)) ++n;
    return n;
}

// The first `limit` code points of `s` (all of it when limit <= 0).
std::string clip(const std::string& s, int limit) {
    if (limit <= 0) return s;
    std::size_t seen = 0;
    // The cut falls where code point number `limit` (from 0) starts, so no character is split.
    // With limit 2, a one-byte, a two-byte and a one-byte character are cut at byte 3.
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (!continuation(static_cast<unsigned char>(s[i])) && seen++ == std::size_t(limit))
            return s.substr(0, i);
    }
    return s;
}

}  // namespace

void InputField::setText(const std::string& value) {
    std::string v = clip(value, characterLimit);
    // Compared after clipping: a value that differs only beyond the limit changes nothing, leaves
    // the caret alone and notifies nobody.
    if (v == text) return;
    text = std::move(v);
    caret_ = text.size();
    changed();
}

void InputField::setTextWithoutNotify(const std::string& value) {
    text = clip(value, characterLimit);
    caret_ = text.size();
    refreshTexts();
}

void InputField::insert(const std::string& utf8) {
    std::string add;
    // Bytes of 0x80 and above pass, so multi-byte characters come through whole.
    for (unsigned char c : utf8)
        if (c >= 0x20 && c != 0x7F) add += char(c);  // one line: no newlines, tabs or other controls
    if (characterLimit > 0) {
        std::size_t have = codePoints(text);
        // This return must come before clip(), which takes a limit of 0 as "no limit" and would
        // let the whole insertion into a full field.
        if (have >= std::size_t(characterLimit)) return;
        // With a limit of 5 and 3 code points present, "abcd" is cut to "ab".
        add = clip(add, int(std::size_t(characterLimit) - have));
    }
    if (add.empty()) return;
    // `text` is public, so a direct assignment can leave the caret past its end, where
    // std::string::insert throws.
    if (caret_ > text.size()) caret_ = text.size();
    text.insert(caret_, add);
    caret_ += add.size();
    changed();
}

void InputField::backspace() {
    if (caret_ > text.size()) caret_ = text.size();
    if (caret_ == 0) return;
    // Walks back to the first byte of the character before the caret. With a one-byte and a
    // two-byte character and the caret at 3, `from` goes 2, then 1, and two bytes are erased.
    std::size_t from = caret_ - 1;
    while (from > 0 && continuation(static_cast<unsigned char>(text[from]))) --from;
    text.erase(from, caret_ - from);
    caret_ = from;
    changed();
}

void InputField::deleteForward() {
    if (caret_ >= text.size()) return;
    std::size_t to = caret_ + 1;
    while (to < text.size() && continuation(static_cast<unsigned char>(text[to]))) ++to;
    text.erase(caret_, to - caret_);
    changed();
}

// Moves by whole code points, right for positive n and left for negative, and stops at either end
// of the text. The text stays the same, so changed() is not called.
void InputField::moveCaret(int n) {
    if (caret_ > text.size()) caret_ = text.size();
    for (; n > 0 && caret_ < text.size(); --n) {
        ++caret_;
        while (caret_ < text.size() && continuation(static_cast<unsigned char>(text[caret_]))) ++caret_;
    }
    for (; n < 0 && caret_ > 0; ++n) {
        --caret_;
        while (caret_ > 0 && continuation(static_cast<unsigned char>(text[caret_]))) --caret_;
    }
}

void InputField::pointerDown() {
    if (isInteractable()) world().service<UiSystem>().focus(this);
}

void InputField::onEnable() {
    Selectable::onEnable();
    refreshTexts();
}

void InputField::onDisable() {
    Selectable::onDisable();
    // focus(nullptr) lets UiSystem drop its reference and fires onEndEdit. It tests focused_
    // itself, so the flag must still be set when it is called.
    if (focused_)
        if (UiSystem* ui = world().findService<UiSystem>()) ui->focus(nullptr);
    // Covers the case where no UiSystem was found to clear the flag.
    focused_ = false;
}

void InputField::changed() {
    // Labels first, so that a listener already finds them showing the new text.
    refreshTexts();
    onValueChanged.invoke(text);
}

void InputField::refreshTexts() {
    if (Text* t = textComponent.get()) t->text = text;
    if (Text* p = placeholder.get()) p->setEnabled(text.empty());
}

void InputField::inspect(Inspector& in) const {
    inspectSelectable(in);
    in.field("text", FieldValue::of(text));
    in.field("characterLimit", FieldValue::of(characterLimit));
    in.field("isFocused", FieldValue::of(focused_));
    in.field("textComponent", FieldValue::object(textComponent ? &textComponent->gameObject() : nullptr));
    in.field("placeholder", FieldValue::object(placeholder ? &placeholder->gameObject() : nullptr));
}

}  // namespace ct
