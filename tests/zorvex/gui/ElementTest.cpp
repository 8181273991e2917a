// The element base: alignment, size limits, clipping, hit tests, the tree,
// tab orders, the common attributes, and the element types and factory.
#include "GUITestSupport.h"
#include "zorvex/gui/IGUIElementFactory.h"
#include "zorvex/io/CAttributes.h"

namespace {

using namespace guitest;

// Rectangles given to add are relative to the parent, or to the root when no parent is passed. The
// root itself covers (0, 0, 640, 480), so for a direct child of the root relative and absolute
// coordinates agree.
class ElementTest : public GUITest
{
protected:
  // A parent (0, 0, w, h) under the root and a child in it.
  TestElement* parentOf(s32 w, s32 h) { return add(Rect(0, 0, w, h)); }
};

// One row of the alignment table: how each edge of the child is tied to the parent, and the
// child's relative rectangle once the parent has grown.
struct AlignCase
{
  const char* name;
  E_GUI_ALIGNMENT left, right, top, bottom;
  Rect expected;
};

TEST_F(ElementTest, EdgesFollowAGrowingParentByTheirAlignment)
{
  // The child starts at (10, 10, 50, 50) and the parent grows from 100 x 100 to 140 x 120, so by
  // 40 and 20. A lowerRight edge moves by the full growth (50 + 40 = 90, 50 + 20 = 70), a center
  // edge by half of it (10 + 20 = 30, 10 + 10 = 20), and an upperLeft edge stays.
  const AlignCase cases[] = {
      {"lowerRight grows", EGUIA_UPPERLEFT, EGUIA_LOWERRIGHT, EGUIA_UPPERLEFT, EGUIA_LOWERRIGHT, Rect(10, 10, 90, 70)},
      {"center moves half", EGUIA_CENTER, EGUIA_CENTER, EGUIA_CENTER, EGUIA_CENTER, Rect(30, 20, 70, 60)},
      {"upperLeft stays", EGUIA_UPPERLEFT, EGUIA_UPPERLEFT, EGUIA_UPPERLEFT, EGUIA_UPPERLEFT, Rect(10, 10, 50, 50)},
      {"lowerRight moves", EGUIA_LOWERRIGHT, EGUIA_LOWERRIGHT, EGUIA_LOWERRIGHT, EGUIA_LOWERRIGHT,
       Rect(50, 30, 90, 70)},
  };
  for (const AlignCase& c : cases)
  {
    SCOPED_TRACE(c.name);
    TestElement* parent = parentOf(100, 100);
    TestElement* child = add(Rect(10, 10, 50, 50), parent);
    // Setting the alignment does not move the child; it takes effect when the parent is resized on
    // the next line.
    child->setAlignment(c.left, c.right, c.top, c.bottom);
    parent->setRelativePosition(Rect(0, 0, 140, 120));
    EXPECT_EQ(child->getRelativePosition(), c.expected);
    // Takes this row's elements out of the tree, so that the next row starts again from a bare
    // root.
    parent->remove();
  }
}

TEST_F(ElementTest, CentreEdgesTruncateSoThreeUpAndThreeDownComeHome)
{
  TestElement* parent = parentOf(100, 100);
  TestElement* child = add(Rect(10, 10, 50, 50), parent);
  child->setAlignment(EGUIA_CENTER, EGUIA_CENTER, EGUIA_UPPERLEFT, EGUIA_UPPERLEFT);
  // Half of the growth of 3 is 1.5, truncated to 1, so the left edge goes from 10 to 11. On the
  // way back -1.5 truncates towards zero to -1 and the edge returns to 10; rounding down would
  // give -2 and let the element creep left with each resize.
  parent->setRelativePosition(Rect(0, 0, 103, 100));
  EXPECT_EQ(child->getRelativePosition().UpperLeftCorner.X, 11);
  parent->setRelativePosition(Rect(0, 0, 100, 100));
  EXPECT_EQ(child->getRelativePosition(), Rect(10, 10, 50, 50));
}

TEST_F(ElementTest, ScaleEdgesKeepTheirFractionOfTheParent)
{
  TestElement* parent = parentOf(200, 100);
  TestElement* child = add(Rect(0, 0, 10, 10), parent);
  child->setAlignment(EGUIA_SCALE, EGUIA_UPPERLEFT, EGUIA_UPPERLEFT, EGUIA_UPPERLEFT);
  // The fraction has to come from this position, not from the one the child had when its alignment
  // was set: 50 of 200 is a quarter, and a quarter of 400 is 100. From the earlier left edge of 0
  // the result would stay 0. The right edge is upperLeft and keeps its 150.
  child->setRelativePosition(Rect(50, 0, 150, 10));
  parent->setRelativePosition(Rect(0, 0, 400, 100));
  EXPECT_EQ(child->getRelativePosition().UpperLeftCorner.X, 100);
  EXPECT_EQ(child->getRelativePosition().LowerRightCorner.X, 150);
}

TEST_F(ElementTest, SizeLimitsApplyToTheDesiredSize)
{
  TestElement* parent = parentOf(400, 400);
  TestElement* child = add(Rect(0, 0, 10, 10), parent);
  // An empty rectangle is widened to the default minimum of 1 x 1, which moves the lower right
  // corner and leaves the upper left one.
  child->setRelativePosition(Rect(5, 5, 5, 5));
  EXPECT_EQ(child->getRelativePosition(), Rect(5, 5, 6, 6));

  // A maximum of 0 means no limit in that direction: the width is cut from 300 to 100 while the
  // height keeps its 250.
  child->setMaxSize(core::dimension2d<s32>(100, 0));
  child->setRelativePosition(Rect(0, 0, 300, 250));
  EXPECT_EQ(child->getRelativePosition(), Rect(0, 0, 100, 250));

  // The minimum width of 200 now exceeds the maximum of 100. The desired 150 breaks both limits,
  // and the maximum wins.
  child->setMinSize(core::dimension2d<s32>(200, 1));
  child->setRelativePosition(Rect(0, 0, 150, 10));
  EXPECT_EQ(child->getRelativePosition().getWidth(), 100) << "a width between max and min takes the maximum";
}

TEST_F(ElementTest, ClippingAndHitTests)
{
  TestElement* parent = add(Rect(10, 10, 110, 110));
  // In absolute terms this child is (160, 20, 180, 30), wholly to the right of its parent's edge
  // at 110. Clipping pulls both x values to 110 and leaves a rectangle of no width. As edges count
  // as inside, x = 110 still hits it and 111 does not.
  TestElement* outside = add(Rect(150, 10, 170, 20), parent);
  outside->updateAbsolutePosition();
  EXPECT_EQ(outside->getAbsoluteClippingRect(), Rect(110, 20, 110, 30));
  EXPECT_TRUE(outside->isPointInside(core::position2d<s32>(110, 25)));
  EXPECT_FALSE(outside->isPointInside(core::position2d<s32>(111, 25)));

  // The absolute rectangle is (20, 20, 40, 40), so (40, 40) is its lower right corner.
  TestElement* inside = add(Rect(10, 10, 30, 30), parent);
  EXPECT_TRUE(inside->isPointInside(core::position2d<s32>(40, 40))) << "(x2, y2) is inside";
  EXPECT_FALSE(inside->isPointInside(core::position2d<s32>(41, 40)));

  TestElement* noClip = add(Rect(90, 90, 200, 200), parent);
  // Without clipping the whole absolute rectangle (100, 100, 210, 210) counts, although the parent
  // ends at 110.
  noClip->setNotClipped(true);
  noClip->updateAbsolutePosition();
  EXPECT_EQ(noClip->getAbsoluteClippingRect(), Rect(100, 100, 210, 210));
}

TEST_F(ElementTest, HitTestsAndDrawingFollowTheChildOrder)
{
  TestElement* first = add(Rect(0, 0, 50, 50));
  TestElement* second = add(Rect(20, 20, 70, 70));
  // Both elements cover (30, 30). The one later in the child list wins, and bringToFront changes
  // the answer by moving an element to the end of that list.
  EXPECT_EQ(root()->getElementFromPoint(core::position2d<s32>(30, 30)), second);
  EXPECT_TRUE(root()->bringToFront(first));
  EXPECT_EQ(root()->getElementFromPoint(core::position2d<s32>(30, 30)), first);
  // The call is refused for an element that is not a child of the one it is called on.
  EXPECT_FALSE(first->bringToFront(second));
  second->setVisible(false);
  // The point (60, 60) lies in second but not in first, so with second hidden the hit falls
  // through to the root.
  EXPECT_EQ(root()->getElementFromPoint(core::position2d<s32>(60, 60)), root());
}

TEST_F(ElementTest, AnElementCannotAdoptItselfOrAnAncestor)
{
  TestElement* a = add(Rect(0, 0, 50, 50));
  TestElement* b = add(Rect(0, 0, 10, 10), a);
  // Each of these three calls would close a loop in the tree and must leave both parents as they
  // were.
  b->addChild(a);
  a->addChild(a);
  b->addChild(root());
  EXPECT_EQ(a->getParent(), root());
  EXPECT_EQ(b->getParent(), a);
  EXPECT_TRUE(b->getChildren().empty());
  Env->drawAll(); // would never end with a cycle

  // Moving keeps the element alive and detaches it from the old parent.
  TestElement* c = add(Rect(0, 0, 5, 5));
  b->addChild(c);
  EXPECT_EQ(c->getParent(), b);
  // One reference means that the old parent has given up its hold and only the new parent has one.
  EXPECT_EQ(c->getReferenceCount(), 1);
}

TEST_F(ElementTest, TabOrdersCountUpWithinEachTabGroup)
{
  std::vector<TestElement*> stops;
  for (int i = 0; i < 3; ++i)
  {
    TestElement* e = add(Rect(0, 0, 10, 10));
    e->setTabStop(true);
    // An order of -1 asks for the next free one in the element's tab group, so the element must
    // already be in the tree. The root is a tab group, hence 1, 2 and 3 here.
    e->setTabOrder(-1);
    stops.push_back(e);
  }
  EXPECT_EQ(stops[0]->getTabOrder(), 1);
  EXPECT_EQ(stops[1]->getTabOrder(), 2);
  EXPECT_EQ(stops[2]->getTabOrder(), 3);

  TestElement* group = add(Rect(0, 0, 100, 100));
  // This must come before inner asks for its order: the flag makes the group count for itself, so
  // inner gets 1 instead of following the root's three stops.
  group->setTabGroup(true);
  TestElement* inner = add(Rect(0, 0, 10, 10), group);
  inner->setTabStop(true);
  inner->setTabOrder(-1);
  EXPECT_EQ(inner->getTabOrder(), 1);

  IGUIElement* first = nullptr;
  IGUIElement* closest = nullptr;
  // No order follows 3, so the search fails and closest stays null, but first holds the lowest
  // order, which is where a caller wraps to.
  EXPECT_FALSE(root()->getNextElement(3, false, false, first, closest));
  EXPECT_EQ(first, stops[0]);
  EXPECT_EQ(closest, nullptr);
  // Both are reset so that nothing found by the previous search carries over. Searching backwards,
  // first is the highest order instead of the lowest.
  first = closest = nullptr;
  EXPECT_FALSE(root()->getNextElement(-1, true, false, first, closest));
  EXPECT_EQ(first, stops[2]);
}

TEST_F(ElementTest, CommonAttributesRoundTrip)
{
  TestElement* parent = parentOf(300, 300);
  TestElement* source = add(Rect(0, 0, 10, 10), parent, 7);
  source->setName("panel");
  source->setText(L"Caption");
  source->setRelativePosition(Rect(5, 6, 70, 80));
  source->setMaxSize(core::dimension2d<s32>(200, 150));
  source->setNotClipped(true);
  source->setAlignment(EGUIA_LOWERRIGHT, EGUIA_CENTER, EGUIA_UPPERLEFT, EGUIA_LOWERRIGHT);
  source->setEnabled(false);
  source->setTabStop(true);
  source->setTabGroup(true);
  source->setTabOrder(4);

  // Passing false makes the pointer take over the reference that comes with new. Adding another
  // would leave the count above zero for good and leak the object.
  boost::intrusive_ptr<io::CAttributes> attributes(new io::CAttributes(), false);
  source->serializeAttributes(attributes.get(), nullptr);
  // Pins the number of common attributes, so adding or dropping one in the serializer has to be
  // reflected here.
  EXPECT_EQ(attributes->getAttributeCount(), 17u);
  // Replaces the minimum that was written, to see how a zero is read back.
  attributes->setVector2di("MinSize", core::vector2d<s32>(0, 0));

  TestElement* target = add(Rect(0, 0, 1, 1), parent);
  target->deserializeAttributes(attributes.get(), nullptr);
  EXPECT_EQ(target->getID(), 7);
  EXPECT_STREQ(target->getName(), "panel");
  EXPECT_STREQ(target->getText(), L"Caption");
  EXPECT_EQ(target->getRelativePosition(), Rect(5, 6, 70, 80));
  EXPECT_TRUE(target->isNotClipped());
  EXPECT_FALSE(target->isEnabled());
  EXPECT_TRUE(target->isVisible());
  EXPECT_TRUE(target->isTabStop());
  EXPECT_TRUE(target->isTabGroup());
  EXPECT_EQ(target->getTabOrder(), 4);

  // The limits and alignments are checked by writing the target out again and comparing the
  // attributes.
  boost::intrusive_ptr<io::CAttributes> again(new io::CAttributes(), false);
  target->serializeAttributes(again.get(), nullptr);
  EXPECT_EQ(again->getVector2di("MinSize"), core::vector2d<s32>(1, 1)) << "a minimum of 0 x 0 reads as 1 x 1";
  EXPECT_EQ(again->getVector2di("MaxSize"), core::vector2d<s32>(200, 150));
  for (const char* name : {"LeftAlign", "RightAlign", "TopAlign", "BottomAlign"})
    EXPECT_STREQ(again->getEnum(name), attributes->getEnum(name)) << name;

  // A negative maximum is read as written and limits the width as any other:
  // the right edge goes 5 left of the left one and the repair swaps them.
  attributes->setVector2di("MaxSize", core::vector2d<s32>(-5, 0));
  attributes->setEnum("LeftAlign", "upperLeft", GUIAlignmentNames);
  attributes->setEnum("RightAlign", "upperLeft", GUIAlignmentNames);
  target->deserializeAttributes(attributes.get(), nullptr);
  // The left edge is 5 and the width limit -5, so the right edge becomes 5 - 5 = 0, and swapping
  // gives 0 to 5. The height limit of 0 is no limit and leaves 6 to 80.
  EXPECT_EQ(target->getRelativePosition(), Rect(0, 6, 5, 80));
}

TEST(ElementTypes, NamesAndKinds)
{
  EXPECT_STREQ(getGUIElementTypeName(EGUIET_BUTTON), "button");
  EXPECT_STREQ(getGUIElementTypeName(EGUIET_WINDOW), "window");
  EXPECT_EQ(getGUIElementTypeName(EGUIET_COUNT), nullptr);
  EXPECT_EQ(getGUIElementTypeName(EGUIET_ELEMENT), nullptr);
  EXPECT_EQ(getGUIElementTypeFromName("tabControl"), EGUIET_TAB_CONTROL);
  // Names are matched by case, and an unknown name gives EGUIET_ELEMENT, the type that has no name
  // itself.
  EXPECT_EQ(getGUIElementTypeFromName("Button"), EGUIET_ELEMENT);
  EXPECT_EQ(static_cast<int>(getGUIElementTypeFromName("Button")), 23);
}

TEST_F(ElementTest, TheRootAndTheDefaultFactory)
{
  EXPECT_EQ(root()->getType(), EGUIET_ELEMENT);
  EXPECT_EQ(root()->getTypeName(), nullptr);
  EXPECT_TRUE(root()->isTabGroup());
  EXPECT_EQ(root()->getAbsolutePosition(), Rect(0, 0, 640, 480));

  ASSERT_EQ(Env->getElementFactoryCount(), 1u);
  IGUIElementFactory* factory = Env->getDefaultElementFactory();
  ASSERT_NE(factory, nullptr);
  EXPECT_EQ(Env->getElementFactory(1), nullptr);
  EXPECT_EQ(factory->getCreatableTypeCount(), 22);
  // Valid indexes run from 0 to 21. One past the end gives a null name, and for the type
  // EGUIET_ELEMENT.
  EXPECT_STREQ(factory->getCreatableTypeName(21u), "window");
  EXPECT_EQ(factory->getCreatableTypeName(22u), nullptr);
  EXPECT_EQ(factory->getCreatableTypeName(EGUIET_ELEMENT), nullptr);
  EXPECT_EQ(factory->getCreatableType(22), EGUIET_ELEMENT);
  EXPECT_EQ(factory->createElement("Button"), nullptr);
  EXPECT_EQ(Env->addElementByType("noSuchKind"), nullptr);
}

TEST_F(ElementTest, SearchingByIdAndName)
{
  TestElement* a = add(Rect(0, 0, 10, 10), nullptr, 5);
  TestElement* b = add(Rect(0, 0, 10, 10), a, 6);
  b->setName("deep");
  EXPECT_EQ(Env->findElementById(6), b);
  // The environment's search includes the root itself, which is what an ID of 0 finds.
  EXPECT_EQ(Env->findElementById(0), root());
  EXPECT_EQ(Env->findElementByName("deep"), b);
  EXPECT_EQ(Env->findElementByName("Deep"), nullptr);
  // On an element the search covers the direct children; passing true extends it to deeper levels,
  // where b sits below a.
  EXPECT_EQ(root()->getElementFromId(6), nullptr);
  EXPECT_EQ(root()->getElementFromId(6, true), b);
}

} // namespace
