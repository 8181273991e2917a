#pragma once
// A framed rectangle in which an animated mesh is drawn with one material.
#include <boost/intrusive_ptr.hpp>

#include "zorvex/gui/IGUIElement.h"
#include "zorvex/scene/SAnimatedMesh.h"
#include "zorvex/video/CMaterial.h"

namespace zorvex::gui {

class IGUIMeshViewer : public IGUIElement
{
public:
  using IGUIElement::IGUIElement;

  virtual void setMesh(const boost::intrusive_ptr<scene::IAnimatedMesh>& mesh) = 0;
  virtual boost::intrusive_ptr<scene::IAnimatedMesh> getMesh() const = 0;
  virtual void setMaterial(const boost::intrusive_ptr<video::CMaterial>& material) = 0;
  virtual boost::intrusive_ptr<video::CMaterial> getMaterial() const = 0;
};

} // namespace zorvex::gui
