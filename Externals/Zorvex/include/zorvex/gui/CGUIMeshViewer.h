#pragma once
// The mesh viewer: a framed rectangle in which an animated mesh cycles
// through its frames, one every 20 ms of virtual time, drawn with the view
// and projection the driver has and the identity as world transformation.
#include "zorvex/gui/IGUIMeshViewer.h"

namespace zorvex::gui {

class CGUIMeshViewer : public IGUIMeshViewer
{
public:
  CGUIMeshViewer(IGUIEnvironment* environment, IGUIElement* parent, s32 id, const core::rect<s32>& rectangle);

  bool onEvent(const SEvent& event) override;
  void draw() override;

  void setMesh(const boost::intrusive_ptr<scene::IAnimatedMesh>& mesh) override { Mesh = mesh; }
  boost::intrusive_ptr<scene::IAnimatedMesh> getMesh() const override { return Mesh; }
  void setMaterial(const boost::intrusive_ptr<video::CMaterial>& material) override { Material = material; }
  boost::intrusive_ptr<video::CMaterial> getMaterial() const override { return Material; }

private:
  boost::intrusive_ptr<video::CMaterial> Material;
  boost::intrusive_ptr<scene::IAnimatedMesh> Mesh;
};

} // namespace zorvex::gui
