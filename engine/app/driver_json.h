#pragma once
// JSON views of scene objects for the driver's `tree` and `inspect` replies. Private to the driver:
// keep nlohmann-json out of every other header.
#include <nlohmann/json_fwd.hpp>

namespace ct {

class GameObject;
struct FieldValue;

// {"path","name","active","activeInHierarchy","components":["Transform",...],"children":[...]}
nlohmann::ordered_json treeNode(const GameObject& object);
// [{"type":"Transform","enabled":true,"fields":{...}}, one entry per live component, in order]
nlohmann::ordered_json inspectComponents(const GameObject& object);
// A field value as JSON: paths as strings, lists as arrays, floats printed as written.
nlohmann::ordered_json fieldJson(const FieldValue& value);
// A float as the shortest decimal that reads back as it (0.1f prints 0.1, not 0.10000000149).
double tidyFloat(double value);

}  // namespace ct
