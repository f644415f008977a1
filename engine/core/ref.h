#pragma once
// Ref<T>: a weak handle to a scene object or component. It reads as empty once its object has
// been destroyed (at the end of the frame in which destroy was asked, or when its scene was
// unloaded), so components never hold pointers that can dangle across frames.
#include <cstddef>
#include <memory>

namespace ct {

// Base of everything a Ref can point at.
class Object : public std::enable_shared_from_this<Object> {
public:
    virtual ~Object() = default;
};

template <class T>
class Ref {
public:
    Ref() = default;
    Ref(std::nullptr_t) {}
    Ref(T* raw) {  // NOLINT: implicit on purpose, like assigning an object in the scene editor
        if (raw) ptr_ = std::static_pointer_cast<T>(static_cast<Object*>(raw)->weak_from_this().lock());
    }
    Ref(T& raw) : Ref(&raw) {}
    Ref(const std::shared_ptr<T>& p) : ptr_(p) {}
    template <class U>
        requires std::is_convertible_v<U*, T*>
    Ref(const Ref<U>& other) : ptr_(other.weak()) {}

    // The object, or nullptr when it is gone. Valid until the end of the current frame.
    T* get() const { return ptr_.lock().get(); }
    T* operator->() const { return get(); }
    T& operator*() const { return *get(); }
    explicit operator bool() const { return !ptr_.expired(); }
    bool empty() const { return ptr_.expired(); }
    void reset() { ptr_.reset(); }

    const std::weak_ptr<T>& weak() const { return ptr_; }
    friend bool operator==(const Ref& a, const Ref& b) { return a.get() == b.get(); }
    friend bool operator==(const Ref& a, const T* b) { return a.get() == b; }
    friend bool operator==(const Ref& a, std::nullptr_t) { return a.empty(); }

private:
    std::weak_ptr<T> ptr_;
};

// Down-cast between component refs (empty when the object is not a U).
template <class U, class T>
Ref<U> refCast(const Ref<T>& r) {
    return Ref<U>(std::dynamic_pointer_cast<U>(r.weak().lock()));
}

}  // namespace ct
