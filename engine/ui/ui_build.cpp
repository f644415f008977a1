/*
 * Creates UI objects in a world, gives them a RectTransform and returns references so the caller
 * can configure them further. pin builds on place, while label and picture add a graphic to an
 * object that already exists. rowCentres touches no object; its numbers can serve as x offsets for
 * place.
 */
#include "engine/ui/ui_build.h"

#include <algorithm>

#include "engine/core/game_object.h"
#include "engine/core/world.h"
#include "engine/ui/canvas.h"
#include "engine/ui/image.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/text.h"

namespace ct::ui {

GameObject& rootCanvas(World& w, const std::string& name, int sortingOrder) {
    GameObject& o = w.createObject(name);
    o.addComponent<Canvas>().sortingOrder = sortingOrder;
    rectTransformOf(o);
    return o;
}

GameObject& place(World& w, const std::string& name, GameObject& parent, glm::vec2 anchor, glm::vec2 at,
                  glm::vec2 size) {
    GameObject& o = w.createObject(name, &parent);
    RectTransform& rt = rectTransformOf(o);
    rt.setAnchors(anchor, anchor);
    rt.anchoredPosition = at;
    rt.sizeDelta = size;
    return o;
}

GameObject& pin(World& w, const std::string& name, GameObject& parent, glm::vec2 anchor, glm::vec2 at,
                glm::vec2 size) {
    GameObject& o = place(w, name, parent, anchor, at, size);
    // place leaves the default centre pivot. With the top right anchor and an offset of (-20,
    // -20), the rect's own top right corner ends 20 units inside both edges.
    o.getComponent<RectTransform>()->pivot = anchor;
    return o;
}

GameObject& fill(World& w, const std::string& name, GameObject& parent) {
    GameObject& o = w.createObject(name, &parent);
    rectTransformOf(o).stretch();
    return o;
}

Text& label(GameObject& o, const std::string& s, float size, glm::vec4 colour, bool bold) {
    auto& t = o.addComponent<Text>();
    t.text = s;
    t.fontSize = size;
    t.color = colour;
    t.bold = bold;
    t.raycastTarget = false;
    return t;
}

Image& picture(GameObject& o, const std::string& sprite, glm::vec4 colour, bool solid) {
    auto& img = o.addComponent<Image>();
    img.sprite = sprite;
    img.color = colour;
    img.preserveAspect = true;
    img.raycastTarget = solid;
    return img;
}

std::vector<float> rowCentres(int count, float itemWidth, float gap, float maxWidth) {
    std::vector<float> out;
    if (count <= 0) return out;
    // Four items of 100 in 500 units leave (500 - 400) / 3, so a gap of 50 drops to about 33.3. If
    // the items alone are too wide, the gap is 0 and the row still exceeds maxWidth. A single item
    // skips this, as it would divide by zero; gap must not be negative, since std::clamp needs
    // ordered bounds.
    if (count > 1) gap = std::clamp((maxWidth - itemWidth * float(count)) / float(count - 1), 0.f, gap);
    const float step = itemWidth + gap;
    // Three items of 100 with gap 20 have step 120 and centres -120, 0 and 120.
    const float first = -step * float(count - 1) * 0.5f;
    for (int i = 0; i < count; ++i) out.push_back(first + step * float(i));
    return out;
}

}  // namespace ct::ui
