// The file-open dialog on a temporary folder tree: listing, entering
// folders (which moves the process's working directory), choosing files and
// closing.
#include <string>
#include <unistd.h>
#include <vector>

#include "GUITestSupport.h"
#include "support/TestSupport.h"
#include "zorvex/gui/CGUIFileOpenDialog.h"
#include "zorvex/gui/IGUIButton.h"
#include "zorvex/gui/IGUIListBox.h"
#include "zorvex/gui/IGUIScrollBar.h"
#include "zorvex/gui/IGUISkin.h"
#include "zorvex/gui/IGUIStaticText.h"

namespace filedialog {
namespace {

using namespace guitest;

// Returns an empty string when getcwd fails, which includes a path that does not fit the 4096
// bytes with its terminator.
std::string currentDirectory()
{
  std::vector<char> buffer(4096);
  return ::getcwd(buffer.data(), buffer.size()) ? std::string(buffer.data()) : std::string();
}

// One wide character per byte, sign-extended, as the dialog shows names.
core::stringw wide(const std::string& text)
{
  core::stringw result;
  // Whether a plain char is signed depends on the platform, so the cast fixes it: the byte 0xE9
  // becomes -23 everywhere, not 233 on some machines.
  for (char c : text)
    result += wchar_t(static_cast<signed char>(c));
  return result;
}

// The dialog starts in the process's working directory: the tests move the
// process into a temporary tree for their run.
class FileOpenDialogTest : public GUITest
{
protected:
  // Previous is read in the initializer list, before the body moves the process, as the destructor
  // needs the original folder.
  FileOpenDialogTest() : Previous(currentDirectory())
  {
    testsupport::WriteFile(Dir.file("inner/deep.txt"), std::string("d"));
    testsupport::WriteFile(Dir.file("a.txt"), std::string("a"));
    testsupport::WriteFile(Dir.file("Grüße.txt"), std::string("g"));
    // A lone 0xE9 byte is not valid UTF-8, so this name shows that the listing copes with bytes
    // that cannot be decoded.
    testsupport::WriteFile(Dir.file("caf\xE9.txt"), std::string("c"));
    // Cuts the last character of the folder's path, so that names can be joined to Base with a
    // slash of their own.
    Base = Dir.path().substr(0, Dir.path().size() - 1);
    EXPECT_EQ(::chdir(Base.c_str()), 0);
    // Read back from the system because getcwd resolves symbolic links; a temporary path that
    // contains one would not equal the path the dialog shows.
    Base = currentDirectory();
    // Receives the events the dialog posts, and its size of 1024 x 768 decides where the dialog is
    // centred.
    Parent = add(Rect(0, 0, 1024, 768));
  }
  // Back through the file system, so that its working directory is the
  // process's again.
  ~FileOpenDialogTest() override { EXPECT_TRUE(Env->getFileSystem()->changeWorkingDirectoryTo(Previous.c_str())); }

  CGUIFileOpenDialog* open()
  {
    // The cast is unchecked and relies on the environment creating exactly this class. Parent owns
    // the dialog, so the pointer is good until the dialog closes, unless a test grabs it.
    auto* dialog = static_cast<CGUIFileOpenDialog*>(Env->addFileOpenDialog(L"Open", false, Parent, 2));
    return dialog;
  }
  // Index of the listed entry, or -1.
  static s32 entry(CGUIFileOpenDialog* dialog, const wchar_t* name)
  {
    // Entries are looked up by name because a folder's order is not fixed by the file system.
    IGUIListBox* box = dialog->getFileBox();
    for (u32 i = 0; i < box->getItemCount(); ++i)
      if (core::stringw(box->getItemText(i)) == name)
        return s32(i);
    return -1;
  }
  // Selects the entry as the list box does for a click; again: a second
  // click on it.
  static bool choose(CGUIFileOpenDialog* dialog, const wchar_t* name, bool again)
  {
    const s32 index = entry(dialog, name);
    EXPECT_GE(index, 0) << core::stringc(core::stringw(name).begin(), core::stringw(name).end());
    // Selecting and notifying are two steps here: the box's selection is set first, since the
    // dialog reads it when the event arrives.
    dialog->getFileBox()->setSelected(index);
    dialog->onEvent(guiEvent(dialog->getFileBox(), GUI_EVENT_LIST_BOX_CHANGED));
    // False here says nothing about the dialog's answer, which is returned for the second click
    // alone.
    if (!again)
      return false;
    return dialog->onEvent(guiEvent(dialog->getFileBox(), GUI_EVENT_LIST_BOX_SELECTED_AGAIN));
  }

  // Members are destroyed after the destructor's body, so the process has already left the tree
  // when this folder goes away.
  testsupport::TempDir Dir;
  std::string Previous;
  std::string Base;
  TestElement* Parent;
};

TEST_F(FileOpenDialogTest, ListsTheWorkingDirectory)
{
  CGUIFileOpenDialog* dialog = open();
  // The dialog is 350 x 250 and centred in Parent: (1024 - 350) / 2 = 337 and (768 - 250) / 2 =
  // 259.
  EXPECT_EQ(dialog->getRelativePosition(), Rect(337, 259, 687, 509));
  EXPECT_TRUE(dialog->isTabGroup());
  IGUIListBox* box = dialog->getFileBox();
  // The link to the parent folder, the folder inner and three files.
  ASSERT_EQ(box->getItemCount(), 5u);
  EXPECT_EQ(core::stringw(box->getItemText(0)), L"..");
  IGUISkin* skin = Env->getSkin();
  EXPECT_EQ(box->getItemIcon(0), s32(skin->getIcon(EGDI_DIRECTORY)));
  EXPECT_EQ(box->getItemIcon(u32(entry(dialog, L"inner"))), s32(skin->getIcon(EGDI_DIRECTORY)));
  EXPECT_EQ(box->getItemIcon(u32(entry(dialog, L"a.txt"))), s32(skin->getIcon(EGDI_FILE)));
  EXPECT_EQ(core::stringw(dialog->getPathText()->getText()), wide(Base));
  // Names are not decoded: a character per byte, bytes above 127 negative.
  const s32 umlauts = entry(dialog, wide("Gr\xC3\xBC\xC3\x9F" "e.txt").c_str());
  ASSERT_GE(umlauts, 0);
  // The two letters outside ASCII take two bytes each: 2 + 2 + 2 + 1 + 4 = 11 characters, where a
  // decoded name would have 9.
  EXPECT_EQ(core::stringw(box->getItemText(u32(umlauts))).size(), 11u);
  // The dot ends the hex escape here. In the literal above, an e right after \x9F would be read as
  // another hex digit, so that string is split in two.
  const s32 accent = entry(dialog, wide("caf\xE9.txt").c_str());
  ASSERT_GE(accent, 0);
  // Index 3 is the accented byte: 233 - 256 = -23.
  EXPECT_EQ(box->getItemText(u32(accent))[3], wchar_t(-23));
  EXPECT_EQ(core::stringw(dialog->getFileName()), L"");
}

TEST_F(FileOpenDialogTest, EnteringFoldersMovesTheWorkingDirectory)
{
  CGUIFileOpenDialog* dialog = open();
  // The second click enters the folder, which moves the whole process there and fills the list
  // anew.
  choose(dialog, L"inner", true);
  EXPECT_EQ(currentDirectory(), Base + "/inner");
  EXPECT_EQ(core::stringw(dialog->getPathText()->getText()), wide(Base + "/inner"));
  EXPECT_GE(entry(dialog, L"deep.txt"), 0);
  EXPECT_EQ(core::stringw(dialog->getFileName()), L"");

  choose(dialog, L"..", true);
  EXPECT_EQ(currentDirectory(), Base);
  EXPECT_GE(entry(dialog, L"a.txt"), 0);
  EXPECT_EQ(core::stringw(dialog->getPathText()->getText()), wide(Base));
  // Walking through folders must not look like an answer to the owner of the dialog.
  for (s32 kind : Parent->guiEvents())
    EXPECT_TRUE(kind != GUI_EVENT_DIALOG_ACCEPTED && kind != GUI_EVENT_DIALOG_CANCELLED) << kind;

  // Closing leaves the working directory where the user went.
  choose(dialog, L"inner", true);
  // Cancelling removes the dialog from Parent, so the pointer is not used after this.
  EXPECT_TRUE(dialog->onEvent(guiEvent(dialog->getCancelButton(), GUI_EVENT_BUTTON_CLICKED)));
  EXPECT_EQ(currentDirectory(), Base + "/inner");
}

TEST_F(FileOpenDialogTest, AFolderThatCannotBeEnteredRefillsTheListingWhereItWas)
{
  testsupport::WriteFile(Dir.file("gone/x"), std::string("x"));
  CGUIFileOpenDialog* dialog = open();
  ASSERT_GE(entry(dialog, L"gone"), 0);
  // The folder is deleted behind the open dialog, whose list still shows it. The file has to go
  // first, because rmdir takes empty folders only.
  ASSERT_EQ(::unlink((Base + "/gone/x").c_str()), 0);
  ASSERT_EQ(::rmdir((Base + "/gone").c_str()), 0);
  choose(dialog, L"gone", true);
  EXPECT_EQ(currentDirectory(), Base);
  EXPECT_EQ(entry(dialog, L"gone"), -1) << "the listing is taken again";
  EXPECT_GE(entry(dialog, L"a.txt"), 0);

  // Nothing selected: choosing again takes no file and is absorbed.
  dialog->getFileBox()->setSelected(-1);
  EXPECT_TRUE(dialog->onEvent(guiEvent(dialog->getFileBox(), GUI_EVENT_LIST_BOX_SELECTED_AGAIN)));
  EXPECT_EQ(core::stringw(dialog->getFileName()), L"");
}

TEST_F(FileOpenDialogTest, OkNeedsAFile)
{
  CGUIFileOpenDialog* dialog = open();
  // An extra reference keeps the dialog alive after OK has removed it from Parent, so that its
  // parent and file name can still be read below. The drop at the end balances it.
  dialog->grab();
  dialog->onEvent(guiEvent(dialog->getOkButton(), GUI_EVENT_BUTTON_CLICKED));
  EXPECT_EQ(dialog->getParent(), Parent) << "nothing chosen: the dialog stays";
  choose(dialog, L"inner", false);
  dialog->onEvent(guiEvent(dialog->getOkButton(), GUI_EVENT_BUTTON_CLICKED));
  EXPECT_EQ(dialog->getParent(), Parent) << "a folder chosen: the dialog stays";
  for (s32 kind : Parent->guiEvents())
    EXPECT_NE(kind, GUI_EVENT_DIALOG_ACCEPTED);

  // A file chosen twice is taken, but only OK answers.
  EXPECT_TRUE(choose(dialog, L"a.txt", true));
  EXPECT_EQ(dialog->getParent(), Parent);
  EXPECT_EQ(core::stringw(dialog->getFileName()), wide(Base + "/a.txt"));
  // Discards what was recorded so far, so the comparison below proves that OK posts a single
  // event.
  Parent->events.clear();
  EXPECT_TRUE(dialog->onEvent(guiEvent(dialog->getOkButton(), GUI_EVENT_BUTTON_CLICKED)));
  EXPECT_EQ(Parent->guiEvents(), std::vector<s32>{GUI_EVENT_DIALOG_ACCEPTED});
  EXPECT_EQ(dialog->getParent(), nullptr);
  EXPECT_EQ(core::stringw(dialog->getFileName()), wide(Base + "/a.txt"));
  dialog->drop();
}

TEST_F(FileOpenDialogTest, AFileInAFolderJoinsItsPath)
{
  CGUIFileOpenDialog* dialog = open();
  choose(dialog, L"inner", true);
  // A single click is enough to set the file name, built from the entered folder and the entry.
  choose(dialog, L"deep.txt", false);
  EXPECT_EQ(core::stringw(dialog->getFileName()), wide(Base + "/inner/deep.txt"));
  // One click on a folder clears the file name without entering it.
  choose(dialog, L"..", false);
  EXPECT_EQ(core::stringw(dialog->getFileName()), L"") << "a folder chosen";
}

TEST_F(FileOpenDialogTest, CloseAndCancelPostCancelled)
{
  for (bool close : {true, false})
  {
    // Parent serves both rounds, so its record of the first dialog must not count for the second.
    Parent->events.clear();
    CGUIFileOpenDialog* dialog = open();
    IGUIButton* button = close ? dialog->getCloseButton() : dialog->getCancelButton();
    EXPECT_TRUE(dialog->onEvent(guiEvent(button, GUI_EVENT_BUTTON_CLICKED)));
    EXPECT_EQ(Parent->guiEvents(), std::vector<s32>{GUI_EVENT_DIALOG_CANCELLED});
    // The dialog has left the tree, so the next round opens into an empty Parent.
    EXPECT_TRUE(Parent->getChildren().empty());
  }
}

TEST_F(FileOpenDialogTest, TheWheelScrollsTheListing)
{
  // The files must exist before the dialog opens, as the listing is taken then. With the usual
  // five entries this makes 45, more than the box can show, so the bar has room to move.
  for (int i = 0; i < 40; ++i)
    testsupport::WriteFile(Dir.file("many" + std::to_string(i)), std::string("m"));
  CGUIFileOpenDialog* dialog = open();
  IGUIScrollBar* bar = nullptr;
  // The bar belongs to the list box and is found among its children by type.
  for (IGUIElement* child : dialog->getFileBox()->getChildren())
    if (child->getType() == EGUIET_SCROLL_BAR)
      bar = static_cast<IGUIScrollBar*>(child);
  ASSERT_NE(bar, nullptr);
  const s32 before = bar->getValue();
  SEvent wheel = mouse(400, 300, EMIE_MOUSE_WHEEL);
  // A negative wheel value scrolls down, which raises the bar's value. The event goes to the
  // dialog itself, which has to hand it on to the list.
  wheel.MouseInput.Wheel = -1.0f;
  EXPECT_TRUE(dialog->onEvent(wheel));
  EXPECT_GT(bar->getValue(), before);
  // The wheel is a mouse event too, but must not start a drag of the dialog.
  EXPECT_FALSE(dialog->isDragging());
}

} // namespace
} // namespace filedialog
