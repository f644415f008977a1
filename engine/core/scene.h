#pragma once
// A loaded scene: a name and its root objects in order.
#include <memory>
#include <string>
#include <vector>

namespace ct {

class GameObject;

class Scene {
public:
    explicit Scene(std::string name) : name_(std::move(name)) {}
    const std::string& name() const { return name_; }
    const std::vector<std::shared_ptr<GameObject>>& roots() const { return roots_; }
    GameObject* root(const std::string& name) const;

private:
    friend class World;
    friend class GameObject;
    std::string name_;
    std::vector<std::shared_ptr<GameObject>> roots_;
};

}  // namespace ct
