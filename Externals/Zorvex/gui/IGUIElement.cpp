// The GUI element base: tree, rectangles, alignment, clipping, hit tests,
// tab order and the common attributes.
#include "zorvex/gui/IGUIElement.h"

#include <algorithm>

#include "GUIWidgetSupport.h"
#include "zorvex/core/vector2d.h"
#include "zorvex/io/IAttributes.h"

namespace zorvex::gui {

namespace {

// One edge moved by its alignment after the parent changed by delta.
s32 alignEdge(s32 edge, E_GUI_ALIGNMENT alignment, s32 delta, f32 size, f32 fraction)
{
  // If the parent grows from 100 to 140, an edge at 30 goes to 70 when lower-right, to 50 when
  // centred and stays at 30 when upper-left. A scaled edge with fraction 0.25 becomes 35; it is
  // computed afresh from the parent's size, so rounding does not build up.
  switch (alignment)
  {
  case EGUIA_LOWERRIGHT:
    return edge + delta;
  case EGUIA_CENTER:
    return edge + delta / 2;
  case EGUIA_SCALE:
    return static_cast<s32>(size * fraction);
  default: // upper-left, and an unknown value read from attributes
    return edge;
  }
}

// Holds a reference on an element for a scope.
class SHold
{
public:
  explicit SHold(IGUIElement* element) : m_element(element)
  {
    if (m_element)
      m_element->grab();
  }
  ~SHold()
  {
    if (m_element)
      m_element->drop();
  }
  // A copy would drop the same reference a second time.
  SHold(const SHold&) = delete;
  SHold& operator=(const SHold&) = delete;

private:
  IGUIElement* m_element;
};

} // namespace

IGUIElement::IGUIElement(E_GUI_ELEMENT_TYPE type, IGUIEnvironment* environment, IGUIElement* parent, s32 id,
                         const core::rect<s32>& rectangle)
    : RelativeRect(rectangle), AbsoluteRect(rectangle), AbsoluteClippingRect(rectangle), DesiredRect(rectangle),
      LastParentRect(0, 0, 0, 0), ScaleRect(0.f, 0.f, 0.f, 0.f), MaxSize(0, 0), MinSize(1, 1), ID(id),
      Environment(environment), Type(type)
{
  if (parent)
    parent->addChild(this);
  if (Parent)
  {
    // Remembering the parent's present rectangle makes the first update see no size change, so the
    // edges stay as given.
    LastParentRect = Parent->AbsoluteRect;
    AbsoluteRect = rectangle + Parent->AbsoluteRect.UpperLeftCorner;
    AbsoluteClippingRect = AbsoluteRect;
    detail::clipRect(AbsoluteClippingRect, Parent->AbsoluteClippingRect);
  }
}

IGUIElement::~IGUIElement()
{
  for (IGUIElement* child : Children)
  {
    // A child that others still hold outlives this element, so its pointer back must be cleared
    // before the reference is dropped.
    child->Parent = nullptr;
    child->drop();
  }
}

bool IGUIElement::onEvent(const SEvent& event)
{
  // Unhandled events climb from parent to parent until one returns true; at the root they end as
  // false.
  if (!Parent)
    return false;
  // Either may be removed from the tree while the parent handles the event.
  SHold self(this);
  SHold parent(Parent);
  return Parent->onEvent(event);
}

IGUIElement* IGUIElement::getTopmostAncestor()
{
  IGUIElement* top = this;
  while (top->Parent)
    top = top->Parent;
  return top;
}

void IGUIElement::updateAbsolutePosition()
{
  core::rect<s32> parentRect(0, 0, 0, 0);
  if (Parent)
    parentRect = Parent->AbsoluteRect;

  const s32 fw = parentRect.getWidth();
  const s32 fh = parentRect.getHeight();
  // The deltas are measured against the parent size seen at the last update, so a repeated call
  // with an unchanged parent moves nothing.
  const s32 dx = fw - LastParentRect.getWidth();
  const s32 dy = fh - LastParentRect.getHeight();
  const f32 sw = (AlignLeft == EGUIA_SCALE || AlignRight == EGUIA_SCALE) ? static_cast<f32>(fw) : 0.f;
  const f32 sh = (AlignTop == EGUIA_SCALE || AlignBottom == EGUIA_SCALE) ? static_cast<f32>(fh) : 0.f;

  DesiredRect.UpperLeftCorner.X = alignEdge(DesiredRect.UpperLeftCorner.X, AlignLeft, dx, sw, ScaleRect.UpperLeftCorner.X);
  DesiredRect.LowerRightCorner.X =
      alignEdge(DesiredRect.LowerRightCorner.X, AlignRight, dx, sw, ScaleRect.LowerRightCorner.X);
  DesiredRect.UpperLeftCorner.Y = alignEdge(DesiredRect.UpperLeftCorner.Y, AlignTop, dy, sh, ScaleRect.UpperLeftCorner.Y);
  DesiredRect.LowerRightCorner.Y =
      alignEdge(DesiredRect.LowerRightCorner.Y, AlignBottom, dy, sh, ScaleRect.LowerRightCorner.Y);

  // The size limits act on RelativeRect alone. With a minimum width of 50, a desired width shrunk
  // from 60 to 30 shows as 50, and returns to exactly 60 when the parent grows back.
  RelativeRect = DesiredRect;
  const s32 w = RelativeRect.getWidth();
  const s32 h = RelativeRect.getHeight();
  if (w < MinSize.Width)
    RelativeRect.LowerRightCorner.X = RelativeRect.UpperLeftCorner.X + MinSize.Width;
  if (h < MinSize.Height)
    RelativeRect.LowerRightCorner.Y = RelativeRect.UpperLeftCorner.Y + MinSize.Height;
  // Zero means no maximum.
  if (MaxSize.Width != 0 && w > MaxSize.Width)
    RelativeRect.LowerRightCorner.X = RelativeRect.UpperLeftCorner.X + MaxSize.Width;
  if (MaxSize.Height != 0 && h > MaxSize.Height)
    RelativeRect.LowerRightCorner.Y = RelativeRect.UpperLeftCorner.Y + MaxSize.Height;
  RelativeRect.repair();

  AbsoluteRect = RelativeRect + parentRect.UpperLeftCorner;

  core::rect<s32> parentClip = AbsoluteRect;
  // NoClip skips the parents in between but still clips to the topmost ancestor; only
  // IgnoreAllClipping lifts that as well.
  if (Parent)
    parentClip = NoClip ? getTopmostAncestor()->AbsoluteClippingRect : Parent->AbsoluteClippingRect;

  AbsoluteClippingRect = AbsoluteRect;
  if (!IgnoreAllClipping)
    detail::clipRect(AbsoluteClippingRect, parentClip);

  LastParentRect = parentRect;

  // The children read this element's absolute and clipping rectangles, so they must come last.
  for (IGUIElement* child : Children)
    child->updateAbsolutePosition();
}

bool IGUIElement::isPointInside(const core::position2d<s32>& point) const
{
  return AbsoluteClippingRect.isPointInside(point);
}

void IGUIElement::addChild(IGUIElement* child)
{
  if (!child)
    return;
  // Neither the element itself nor one of its ancestors can become its child.
  for (const IGUIElement* e = this; e; e = e->Parent)
    if (e == child)
      return;
  // Leaving the old parent drops its reference, which may be the last one, so the new reference
  // has to be taken first.
  child->grab();
  child->remove();
  // The next update then sees no size change from the switch of parents and does not shift the
  // edges.
  child->LastParentRect = AbsoluteRect;
  child->Parent = this;
  Children.push_back(child);
}

void IGUIElement::removeChild(IGUIElement* child)
{
  auto it = std::find(Children.begin(), Children.end(), child);
  if (it == Children.end())
    return;
  Children.erase(it);
  // The pointer is cleared before the drop, because the drop may destroy the child.
  child->Parent = nullptr;
  child->drop();
}

// The parent's reference may be the last, so a caller that still uses the element afterwards must
// hold one of its own.
void IGUIElement::remove()
{
  if (Parent)
    Parent->removeChild(this);
}

void IGUIElement::draw()
{
  if (!Visible)
    return;
  // List order is drawing order: the last child is painted on top, which is why bringToFront moves
  // a child to the end.
  for (IGUIElement* child : Children)
    child->draw();
}

void IGUIElement::OnPostRender(u32 timeMs)
{
  if (!Visible)
    return;
  for (IGUIElement* child : Children)
    child->OnPostRender(timeMs);
}

void IGUIElement::move(core::position2d<s32> offset)
{
  // The offset is added to DesiredRect, not RelativeRect, so that a size limit in force does not
  // become the desired size.
  setRelativePosition(DesiredRect + offset);
}

bool IGUIElement::bringToFront(IGUIElement* child)
{
  auto it = std::find(Children.begin(), Children.end(), child);
  if (it == Children.end())
    return false;
  Children.splice(Children.end(), Children, it);
  return true;
}

IGUIElement* IGUIElement::getElementFromId(s32 id, bool searchChildren) const
{
  // The search goes depth first and never tests this element itself. If an id occurs twice, the
  // first one met wins, and a child's whole subtree comes before its next sibling.
  for (IGUIElement* child : Children)
  {
    if (child->getID() == id)
      return child;
    if (searchChildren)
      if (IGUIElement* found = child->getElementFromId(id, true))
        return found;
  }
  return nullptr;
}

IGUIElement* IGUIElement::getElementFromPoint(const core::position2d<s32>& point)
{
  if (!Visible)
    return nullptr;
  // Going backwards finds the topmost child first. Children are asked even when the point is
  // outside this element, since an unclipped child may reach beyond it.
  for (auto it = Children.rbegin(); it != Children.rend(); ++it)
    if (IGUIElement* hit = (*it)->getElementFromPoint(point))
      return hit;
  return isPointInside(point) ? this : nullptr;
}

bool IGUIElement::getNextElement(s32 startOrder, bool reverse, bool group, IGUIElement*& first,
                                 IGUIElement*& closest, bool includeInvisible) const
{
  // Returns true only when the order directly after startOrder, or before it in reverse, is found.
  // Otherwise closest holds the nearest order beyond the start, if any, and first the lowest
  // order, or the highest in reverse, for wrapping round. With orders 2, 5 and 9 and a forward
  // start at 2, no 3 exists, so closest is 5 and first is 2.
  s32 wanted = startOrder + (reverse ? -1 : 1);
  // Reverse from -1 would look for -2; the huge number instead lets the scan run through unless an
  // element really has that order.
  if (wanted == -2)
    wanted = 1073741824;

  for (IGUIElement* child : Children)
  {
    // A skipped child takes its subtree with it. In a search for plain tab stops, this keeps the
    // contents of nested tab groups out.
    if (!(child->isVisible() || includeInvisible) || !(group || !child->isTabGroup()))
      continue;
    if (child->isTabStop() && child->isTabGroup() == group)
    {
      const s32 order = child->getTabOrder();
      if (order == wanted)
      {
        closest = child;
        return true;
      }
      if (!closest)
      {
        if (reverse ? order < startOrder : order > startOrder)
          closest = child;
      }
      else
      {
        const s32 best = closest->getTabOrder();
        if (reverse ? (best < order && order < startOrder) : (startOrder < order && order < best))
          closest = child;
      }
      if (!first || (reverse ? order > first->getTabOrder() : order < first->getTabOrder()))
        first = child;
    }
    if (child->getNextElement(startOrder, reverse, group, first, closest, false))
      return true;
  }
  return false;
}

void IGUIElement::updateScaleFractions(const core::rect<s32>& r)
{
  if (!Parent)
    return;
  const f32 pw = static_cast<f32>(Parent->AbsoluteRect.getWidth());
  const f32 ph = static_cast<f32>(Parent->AbsoluteRect.getHeight());
  // Only scaled edges get a fraction: an edge at 50 in a parent 200 wide stores 0.25, and lands at
  // 75 once the parent is 300 wide.
  if (AlignLeft == EGUIA_SCALE)
    ScaleRect.UpperLeftCorner.X = static_cast<f32>(r.UpperLeftCorner.X) / pw;
  if (AlignRight == EGUIA_SCALE)
    ScaleRect.LowerRightCorner.X = static_cast<f32>(r.LowerRightCorner.X) / pw;
  if (AlignTop == EGUIA_SCALE)
    ScaleRect.UpperLeftCorner.Y = static_cast<f32>(r.UpperLeftCorner.Y) / ph;
  if (AlignBottom == EGUIA_SCALE)
    ScaleRect.LowerRightCorner.Y = static_cast<f32>(r.LowerRightCorner.Y) / ph;
}

void IGUIElement::setRelativePosition(const core::rect<s32>& r)
{
  // The fractions must be renewed before the update, which recomputes scaled edges from them and
  // would otherwise put the old position back.
  updateScaleFractions(r);
  DesiredRect = r;
  updateAbsolutePosition();
}

void IGUIElement::setAlignment(E_GUI_ALIGNMENT left, E_GUI_ALIGNMENT right, E_GUI_ALIGNMENT top,
                               E_GUI_ALIGNMENT bottom)
{
  AlignLeft = left;
  AlignRight = right;
  AlignTop = top;
  AlignBottom = bottom;
  // Edges that have just become scaled take their fraction from the current desired position.
  updateScaleFractions(DesiredRect);
}

void IGUIElement::setMaxSize(core::dimension2d<s32> size)
{
  MaxSize = size;
  updateAbsolutePosition();
}

void IGUIElement::setMinSize(core::dimension2d<s32> size)
{
  // At least 1 in each direction, whatever the caller passes.
  MinSize = core::dimension2d<s32>(std::max(size.Width, 1), std::max(size.Height, 1));
  updateAbsolutePosition();
}

void IGUIElement::setTabOrder(s32 index)
{
  if (index >= 0)
  {
    TabOrder = index;
    return;
  }
  // Reset first, so that the element's own old number does not count as the highest.
  TabOrder = 0;
  // Tab groups are numbered among the groups of the whole tree, other elements within their
  // nearest group.
  IGUIElement* root = IsTabGroup ? getTopmostAncestor() : getTabGroup();
  if (!root)
    return;
  IGUIElement* first = nullptr;
  IGUIElement* closest = nullptr;
  // A reverse search from -1 leaves the highest order in first: with 0, 1 and 4 in use, the
  // element gets 5. If nothing is found, 0 stays.
  root->getNextElement(-1, true, IsTabGroup, first, closest, true);
  if (first)
    TabOrder = first->getTabOrder() + 1;
}

IGUIElement* IGUIElement::getTabGroup()
{
  for (IGUIElement* e = this; e; e = e->Parent)
    if (e->IsTabGroup)
      return e;
  return nullptr;
}

void IGUIElement::serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions*) const
{
  out->addInt("Id", ID);
  out->addString("Name", Name.c_str());
  out->addStringW("Caption", getText());
  // The desired rectangle is saved rather than the limited one, so a size limit in force is not
  // baked into the file.
  out->addRect("Rect", DesiredRect);
  out->addVector2di("MinSize", core::vector2d<s32>(MinSize.Width, MinSize.Height));
  out->addVector2di("MaxSize", core::vector2d<s32>(MaxSize.Width, MaxSize.Height));
  out->addBool("NoClip", NoClip);
  out->addBool("IgnoreAllClipping", IgnoreAllClipping);
  out->addEnum("LeftAlign", AlignLeft, GUIAlignmentNames);
  out->addEnum("RightAlign", AlignRight, GUIAlignmentNames);
  out->addEnum("TopAlign", AlignTop, GUIAlignmentNames);
  out->addEnum("BottomAlign", AlignBottom, GUIAlignmentNames);
  out->addBool("Visible", Visible);
  out->addBool("Enabled", Enabled);
  out->addBool("TabStop", IsTabStop);
  out->addBool("TabGroup", IsTabGroup);
  out->addInt("TabOrder", TabOrder);
}

void IGUIElement::deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions*)
{
  setID(in->getInt("Id"));
  setName(in->getString("Name").c_str());
  setText(in->getStringW("Caption").c_str());
  setVisible(in->getBool("Visible"));
  setEnabled(in->getBool("Enabled"));
  IsTabStop = in->getBool("TabStop");
  IsTabGroup = in->getBool("TabGroup");
  // Assigned directly, since setTabOrder would replace a negative value with a computed one.
  TabOrder = in->getInt("TabOrder");
  // Sizes from a file stay near the origin so that the edges added to them
  // cannot overflow; a negative maximum is kept as written.
  const auto size = [](const core::vector2d<s32>& v) {
    return core::dimension2d<s32>(std::clamp(v.X, -MaxFileCoordinate, MaxFileCoordinate),
                                  std::clamp(v.Y, -MaxFileCoordinate, MaxFileCoordinate));
  };
  setMaxSize(size(in->getVector2di("MaxSize")));
  setMinSize(size(in->getVector2di("MinSize")));
  NoClip = in->getBool("NoClip");
  IgnoreAllClipping = in->getBool("IgnoreAllClipping");
  const auto bottom = static_cast<E_GUI_ALIGNMENT>(in->getEnumIndex("BottomAlign", GUIAlignmentNames));
  const auto top = static_cast<E_GUI_ALIGNMENT>(in->getEnumIndex("TopAlign", GUIAlignmentNames));
  const auto right = static_cast<E_GUI_ALIGNMENT>(in->getEnumIndex("RightAlign", GUIAlignmentNames));
  const auto left = static_cast<E_GUI_ALIGNMENT>(in->getEnumIndex("LeftAlign", GUIAlignmentNames));
  setAlignment(left, right, top, bottom);
  // The rectangle comes last: the size setters above run updates that can shift DesiredRect, and
  // the scale fractions need the alignments already set.
  setRelativePosition(clampFileRect(in->getRect("Rect")));
}

core::rect<s32> IGUIElement::clampFileRect(const core::rect<s32>& r)
{
  // Each coordinate is limited on its own, so edges keep their order, but a rectangle wholly out
  // of range collapses to zero width or height.
  const auto clamp = [](s32 v) { return std::clamp(v, -MaxFileCoordinate, MaxFileCoordinate); };
  return core::rect<s32>(clamp(r.UpperLeftCorner.X), clamp(r.UpperLeftCorner.Y), clamp(r.LowerRightCorner.X),
                         clamp(r.LowerRightCorner.Y));
}

} // namespace zorvex::gui
