#pragma once
// The colour-select dialog: a colour wheel and seven component rows
// (alpha, red, green, blue, hue, saturation, lightness), each a label, an
// edit box showing the value and a scroll bar that writes into it.
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "zorvex/gui/CGUIDialogBase.h"
#include "zorvex/gui/IGUIColorSelectDialog.h"
#include "zorvex/video/ITexture.h"

namespace zorvex::video {
class CImage;
class IVideoDriver;
}

namespace zorvex::gui {

class IGUIEditBox;
class IGUIImage;
class IGUIScrollBar;

class CGUIColorSelectDialog : public CGUIDialogBase<IGUIColorSelectDialog>
{
public:
  struct SBatteryItem
  {
    IGUIEditBox* edit;
    IGUIScrollBar* scrollBar;
  };

  // The parent is required.
  CGUIColorSelectDialog(const wchar_t* title, IGUIEnvironment* environment, IGUIElement* parent, s32 id);
  ~CGUIColorSelectDialog() override;


  const std::vector<SBatteryItem>& getBattery() const { return Battery; }
  IGUIImage* getColorRing() const { return ColorRing; }

  // The wheel picture of size × size pixels: a ring over the outer half of
  // a disc, red at the top, running clockwise through yellow, green, cyan,
  // blue and magenta, with soft edges; transparent grey elsewhere.
  static boost::intrusive_ptr<video::CImage> makeColorRingImage(s32 size);
  // The wheel as a texture registered as "#colorring", drawn supersampling
  // times larger and scaled down by averaging when supersampling is above 1.
  static boost::intrusive_ptr<video::ITexture> buildColorRing(video::IVideoDriver* driver, s32 size,
                                                              s32 supersampling = 1);

private:
  bool onDialogEvent(const SEvent& event) override;
  std::vector<SBatteryItem> Battery;
  IGUIImage* ColorRing = nullptr;
  boost::intrusive_ptr<video::ITexture> ColorRingTexture;
};

} // namespace zorvex::gui
