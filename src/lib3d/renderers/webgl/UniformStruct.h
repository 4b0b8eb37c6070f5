#pragma once
// A uniform value that stands for one GLSL structure (a light, a light's shadow): a typed record
// whose members the upload reads by the names the program declares. Records are shared: the light
// state's lists hold them and a material's uniform records hold those lists, so a change made in
// place is what the next upload sends. A member that is a vector or colour comes back as a value
// sharing the record's own object.
#include "kit/Value.h"

#include <memory>
#include <string_view>

namespace lib3d {

class UniformStruct : public kit::Object, public std::enable_shared_from_this<UniformStruct> {
public:
    ~UniformStruct() override = default;

    // The member's value; absent for a name the structure lacks.
    virtual kit::Value member(std::string_view name) = 0;

protected:
    // A value sharing a member object of this record (which must be held by a shared_ptr).
    template <class T>
    kit::Value share(T& memberObject) {
        return kit::Value(std::shared_ptr<T>(shared_from_this(), &memberObject));
    }
};

} // namespace lib3d
