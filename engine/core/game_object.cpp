/*
 * Keeps the object tree consistent: parent links, ordered child lists and scene pointers change
 * together here. An object without a parent sits in its scene's root list, so the sibling and path
 * code picks between that list and the parent's children. Changes to activation, parenting or
 * components end by asking the world to sync the affected part, unless it is holding lifecycle
 * work.
 */
#include "engine/core/game_object.h"

#include "engine/core/fields.h"

#include <algorithm>

#include "engine/core/scene.h"
#include "engine/core/world.h"

namespace ct {

GameObject::GameObject(World& world, std::string n) : name(std::move(n)), world_(world), transform_(*this) {}
GameObject::~GameObject() = default;

bool GameObject::activeInHierarchy() const {
    for (const GameObject* o = this; o; o = o->parent_)
        if (!o->activeSelf_ || o->destroyed_) return false;
    return true;
}

void GameObject::setActive(bool on) {
    if (activeSelf_ == on) return;
    activeSelf_ = on;
    // While lifecycle is held, the flag above is still stored; only the sync is skipped.
    if (!world_.lifecycleHeld()) world_.syncSubtree(*this);
}

GameObject* GameObject::child(std::string_view childName) const {
    for (const auto& c : children_)
        if (c->name == childName) return c.get();
    return nullptr;
}

void GameObject::attach(std::shared_ptr<Component> c) {
    c->object_ = this;
    components_.push_back(c);
    if (!world_.lifecycleHeld()) world_.syncComponent(*c);
}


void GameObject::setParent(GameObject* newParent, bool worldPositionStays) {
    if (newParent == parent_) return;
    for (GameObject* p = newParent; p; p = p->parent_)
        if (p == this) return;  // would make a cycle: refuse quietly
    // World values are read before the parent link changes, because they are computed through the
    // current ancestors.
    glm::vec3 pos = transform_.position();
    glm::quat rot = transform_.rotation();
    glm::vec3 scale = transform_.lossyScale();

    // This shared pointer keeps the object alive between its removal from the old list and its
    // insertion in the new one.
    std::shared_ptr<GameObject> self = std::static_pointer_cast<GameObject>(shared_from_this());
    auto& oldList = parent_ ? parent_->children_ : scene_->roots_;
    oldList.erase(std::remove(oldList.begin(), oldList.end(), self), oldList.end());
    Scene* newScene = newParent ? newParent->scene_ : scene_;
    parent_ = newParent;
    (newParent ? newParent->children_ : newScene->roots_).push_back(self);
    // Descendants store their own scene pointer, so a move across scenes must update the whole
    // subtree. A null parent keeps the current scene.
    if (newScene != scene_) {
        std::vector<GameObject*> stack{this};
        while (!stack.empty()) {
            GameObject* o = stack.back();
            stack.pop_back();
            o->scene_ = newScene;
            for (auto& c : o->children_) stack.push_back(c.get());
        }
    }
    if (worldPositionStays) {
        transform_.setPosition(pos);
        transform_.setRotation(rot);
        glm::vec3 ps = parent_ ? parent_->transform_.lossyScale() : glm::vec3(1.f);
        // Dividing by the parent's scale undoes the product in lossyScale: world scale 4 under a
        // parent at -2 gives local scale -2. The 1e-6 floor avoids a division by zero.
        transform_.localScale = scale / glm::max(glm::abs(ps), glm::vec3(1e-6f)) * glm::sign(ps);
    }
    if (!world_.lifecycleHeld()) world_.syncSubtree(*this);
}

int GameObject::siblingIndex() const {
    const auto& list = parent_ ? parent_->children_ : scene_->roots_;
    for (std::size_t i = 0; i < list.size(); ++i)
        if (list[i].get() == this) return int(i);
    return -1;
}

void GameObject::setSiblingIndex(int index) {
    auto& list = parent_ ? parent_->children_ : scene_->roots_;
    int cur = siblingIndex();
    if (cur < 0) return;
    auto self = list[cur];
    list.erase(list.begin() + cur);
    // Clamped after the removal, so the index counts the remaining siblings: in a list of four, 9
    // becomes 3, the end.
    index = std::clamp(index, 0, int(list.size()));
    list.insert(list.begin() + index, self);
}

std::string GameObject::path() const {
    std::vector<std::string> parts;
    for (const GameObject* o = this; o; o = o->parent_) {
        const auto& sibs = o->parent_ ? o->parent_->children_ : o->scene_->roots_;
        // Only siblings before the object are counted, so reordering or renaming siblings can
        // change a path.
        int k = 0;
        for (const auto& s : sibs) {
            if (s.get() == o) break;
            if (s->name == o->name) ++k;
        }
        parts.push_back(k ? o->name + "[" + std::to_string(k) + "]" : o->name);
    }
    std::string out;
    if (scene_ && scene_ == &world_.persistentScene()) out = "DontDestroyOnLoad";
    for (auto it = parts.rbegin(); it != parts.rend(); ++it) {
        if (!out.empty()) out += '/';
        out += *it;
    }
    return out;
}

GameObject* Scene::root(const std::string& n) const {
    for (const auto& r : roots_)
        if (r->name == n) return r.get();
    return nullptr;
}

FieldValue toField(const Ref<GameObject>& r) { return FieldValue::object(r.get()); }

FieldValue FieldValue::object(const GameObject* o) {
    if (!o) return null();
    FieldValue x;
    x.kind = Kind::Path;
    x.s = o->path();
    return x;
}

}  // namespace ct
