// The file-open dialog: listing folders, choosing entries and its events.
#include "zorvex/gui/CGUIFileOpenDialog.h"

#include "GUIWidgetSupport.h"
#include "zorvex/gui/IGUIButton.h"
#include "zorvex/gui/IGUIEnvironment.h"
#include "zorvex/gui/IGUIListBox.h"
#include "zorvex/gui/IGUISkin.h"
#include "zorvex/gui/IGUIStaticText.h"

namespace zorvex::gui {

using namespace detail;

namespace {

constexpr s32 Height = 250;

} // namespace

// A null name gives an empty string, which the event code relies on when no row is selected. Byte
// 0xE9 is -23 as a signed char, so it becomes 0xFFE9 where wchar_t has 16 bits.
core::stringw CGUIFileOpenDialog::widen(const char* name)
{
  // One wide character per byte, sign-extended: no multi-byte decoding.
  core::stringw text;
  if (!name)
    return text;
  for (const char* p = name; *p; ++p)
    text += wchar_t(static_cast<signed char>(*p));
  return text;
}

CGUIFileOpenDialog::CGUIFileOpenDialog(const wchar_t* title, IGUIEnvironment* environment, IGUIElement* parent,
                                       s32 id)
    : CGUIDialogBase(EGUIET_FILE_OPEN_DIALOG, title, environment, parent, id, Height, false),
      FileSystem(environment->getFileSystem())
{
  FileBox = environment->addListBox(core::rect<s32>(10, 55, Width - 90, 230), this, -1, true);
  FileBox->setSubElement(true);
  // The right and bottom edges follow the dialog's lower right corner, so the list grows with it,
  // while the path line below keeps its height of 20.
  FileBox->setAlignment(EGUIA_UPPERLEFT, EGUIA_LOWERRIGHT, EGUIA_UPPERLEFT, EGUIA_LOWERRIGHT);
  // This reference is the dialog's own, given back by the drop in the destructor.
  FileBox->grab();

  PathText = environment->addStaticText(nullptr, core::rect<s32>(10, 30, Width - 90, 50), true, false, this, -1,
                                        false);
  PathText->setSubElement(true);
  PathText->setAlignment(EGUIA_UPPERLEFT, EGUIA_LOWERRIGHT, EGUIA_UPPERLEFT, EGUIA_UPPERLEFT);
  PathText->grab();

  setTabGroup(true);
  // Comes last because it writes to both FileBox and PathText.
  fillListBox();
}

CGUIFileOpenDialog::~CGUIFileOpenDialog()
{
  FileBox->drop();
  PathText->drop();
  if (FileList)
    FileList->drop();
}

void CGUIFileOpenDialog::fillListBox()
{
  IGUISkin* skin = Environment->getSkin();
  // Returning before anything is released keeps the old rows and FileList in step.
  if (!FileSystem || !FileBox || !skin)
    return;
  if (FileList)
    FileList->drop();
  FileList = nullptr;
  FileBox->clear();

  FileList = FileSystem->createFileList();
  // Rows are added in file list order, so a row number in FileBox is also an index into FileList.
  // Sorting or skipping rows here would break the event handling.
  for (u32 i = 0; FileList && i < FileList->getFileCount(); ++i)
    FileBox->addItem(widen(FileList->getFileName(i)).c_str(),
                     s32(skin->getIcon(FileList->isDirectory(i) ? EGDI_DIRECTORY : EGDI_FILE)));
  PathText->setText(widen(FileSystem->getWorkingDirectory()).c_str());
}

bool CGUIFileOpenDialog::onDialogEvent(const SEvent& event)
{
  if (event.EventType == EET_MOUSE_INPUT_EVENT && event.MouseInput.Event == EMIE_MOUSE_WHEEL)
    return FileBox->onEvent(event);
  if (event.EventType != EET_GUI_EVENT)
    return IGUIElement::onEvent(event);

  // The list answers null and false for an index out of range, as for no
  // selection (-1).
  const u32 selected = u32(FileBox->getSelected());
  switch (event.GUIEvent.EventType)
  {
  case GUI_EVENT_BUTTON_CLICKED:
    if (event.GUIEvent.Caller == OkButton && !FileName.empty())
      return close(GUI_EVENT_DIALOG_ACCEPTED);
    break;
  case GUI_EVENT_LIST_BOX_CHANGED:
    // A folder empties FileName, so OK cannot accept it or a file chosen earlier. With no
    // selection, -1 becomes 4294967295, the list answers false and null, and the name is empty
    // too.
    if (FileList && FileSystem)
      FileName = FileList->isDirectory(selected) ? core::stringw() : widen(FileList->getFullFileName(selected));
    break;
  case GUI_EVENT_LIST_BOX_SELECTED_AGAIN:
    if (!FileList || !FileSystem)
      break;
    if (FileList->isDirectory(selected))
    {
      // A folder that cannot be entered leaves the working directory as it
      // was, and the listing is filled again for it.
      FileSystem->changeWorkingDirectoryTo(FileList->getFileName(selected));
      // This replaces FileList, so selected must not be used as an index afterwards.
      fillListBox();
      FileName.clear();
      break;
    }
    FileName = widen(FileList->getFullFileName(selected));
    // The name is stored but the dialog stays open until OK is clicked.
    return true;
  default:
    break;
  }
  return IGUIElement::onEvent(event);
}

} // namespace zorvex::gui
