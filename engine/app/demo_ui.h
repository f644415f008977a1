#pragma once
// The demo scene's user interface (built only with the UI module): a label that reports what the
// widgets did, a button, a toggle and an input field.
#include <string>

#include "engine/core/component.h"
#include "engine/core/ref.h"

namespace ct {

class Button;
class InputField;
class Text;
class Toggle;
class World;

// Wires the demo widgets to the label and remembers what they did, for the driver to inspect.
class DemoPanel : public Component {
    CT_COMPONENT(DemoPanel)
public:
    Ref<Text> label;
    Ref<Button> button;
    Ref<Toggle> toggle;
    Ref<InputField> field;
    int clicks = 0;     // button clicks
    std::string typed;  // the field's text when editing last ended

    void onEnable() override;
    void inspect(Inspector& in) const override;

private:
    void show();
};

// Adds the canvas with its widgets to the scene being built.
void buildDemoUi(World& world);

}  // namespace ct
