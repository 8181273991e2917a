#pragma once
// The batch baker of a shader: what the driver's pending batch uses to write
// transformed vertices of small draws. Only the handle the shader manager
// caches per shader is declared here; the baking itself belongs to the
// scene's batching code.
#include <boost/intrusive_ptr.hpp>

#include "zorvex/core/IReferenceCounted.h"

namespace zorvex::video {

class IShader;

class IBatchBaker : public IReferenceCounted
{
public:
    IBatchBaker() : IReferenceCounted(false) {}
    ~IBatchBaker() override = default;
};

// The baker the shader manager makes for every shader.
class CGenericBaker : public IBatchBaker
{
public:
    explicit CGenericBaker(IShader* shader) : m_shader(shader) {}
    IShader* getShader() const { return m_shader; }

private:
    IShader* m_shader; // not counted: the manager's entry holds both
};

} // namespace zorvex::video
