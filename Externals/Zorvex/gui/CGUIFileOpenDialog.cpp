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

// The folder above; the root stays the root.
core::stringc parentFolder(const core::stringc& folder)
{
  core::stringc path = folder;
  while (path.size() > 1 && path[path.size() - 1] == '/')
    path.erase(path.size() - 1);
  const std::size_t slash = path.rfind('/');
  if (slash == core::stringc::npos)
    return path;
  return slash == 0 ? core::stringc("/") : path.substr(0, slash);
}

} // namespace

core::stringw CGUIFileOpenDialog::decodeName(const char* name)
{
  core::stringw text;
  if (!name)
    return text;
  const auto* p = reinterpret_cast<const unsigned char*>(name);
  while (*p)
  {
    const unsigned char lead = *p;
    u32 length = 0;
    u32 code = 0;
    u32 minimum = 0;
    if (lead < 0x80)
      length = 1, code = lead;
    else if (lead >= 0xC2 && lead <= 0xDF)
      length = 2, code = lead & 0x1Fu, minimum = 0x80;
    else if ((lead & 0xF0) == 0xE0)
      length = 3, code = lead & 0x0Fu, minimum = 0x800;
    else if (lead >= 0xF0 && lead <= 0xF4)
      length = 4, code = lead & 0x07u, minimum = 0x10000;
    bool valid = length != 0;
    for (u32 i = 1; valid && i < length; ++i)
    {
      if ((p[i] & 0xC0) != 0x80)
        valid = false;
      else
        code = (code << 6) | (p[i] & 0x3Fu);
    }
    if (valid && length > 1 && (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)))
      valid = false;
    if (!valid)
    {
      // Not UTF-8: every byte is a character of its own.
      text.clear();
      for (const auto* q = reinterpret_cast<const unsigned char*>(name); *q; ++q)
        text += wchar_t(*q);
      return text;
    }
    text += wchar_t(code);
    p += length;
  }
  return text;
}

CGUIFileOpenDialog::CGUIFileOpenDialog(const wchar_t* title, IGUIEnvironment* environment, IGUIElement* parent,
                                       s32 id)
    : CGUIDialogBase(EGUIET_FILE_OPEN_DIALOG, title, environment, parent, id, Height, false),
      FileSystem(environment->getFileSystem())
{
  FileBox = environment->addListBox(core::rect<s32>(10, 55, Width - 90, 230), this, -1, true);
  FileBox->setSubElement(true);
  FileBox->setAlignment(EGUIA_UPPERLEFT, EGUIA_LOWERRIGHT, EGUIA_UPPERLEFT, EGUIA_LOWERRIGHT);
  FileBox->grab();

  PathText = environment->addStaticText(nullptr, core::rect<s32>(10, 30, Width - 90, 50), true, false, this, -1,
                                        false);
  PathText->setSubElement(true);
  PathText->setAlignment(EGUIA_UPPERLEFT, EGUIA_LOWERRIGHT, EGUIA_UPPERLEFT, EGUIA_UPPERLEFT);
  PathText->grab();

  setTabGroup(true);
  if (FileSystem)
    fillListBox(core::stringc(FileSystem->getWorkingDirectory()));
}

CGUIFileOpenDialog::~CGUIFileOpenDialog()
{
  FileBox->drop();
  PathText->drop();
  if (FileList)
    FileList->drop();
}

bool CGUIFileOpenDialog::fillListBox(const core::stringc& folder)
{
  IGUISkin* skin = Environment->getSkin();
  if (!FileSystem || !skin)
    return false;
  io::IFileList* list = FileSystem->createFileList(folder.c_str());
  if (!list)
    return false;
  if (FileList)
    FileList->drop();
  FileList = list;
  Folder = folder;

  FileBox->clear();
  for (u32 i = 0; i < FileList->getFileCount(); ++i)
    FileBox->addItem(decodeName(FileList->getFileName(i)).c_str(),
                     s32(skin->getIcon(FileList->isDirectory(i) ? EGDI_DIRECTORY : EGDI_FILE)));
  PathText->setText(decodeName(Folder.c_str()).c_str());
  return true;
}

bool CGUIFileOpenDialog::onDialogEvent(const SEvent& event)
{
  if (event.EventType == EET_MOUSE_INPUT_EVENT && event.MouseInput.Event == EMIE_MOUSE_WHEEL)
    return FileBox->onEvent(event);
  if (event.EventType != EET_GUI_EVENT)
    return IGUIElement::onEvent(event);

  const s32 selected = FileBox->getSelected();
  const bool chosen = FileList && FileSystem && selected >= 0 && u32(selected) < FileList->getFileCount();
  switch (event.GUIEvent.EventType)
  {
  case GUI_EVENT_BUTTON_CLICKED:
    if (event.GUIEvent.Caller == OkButton && !FileName.empty())
      return close(GUI_EVENT_DIALOG_ACCEPTED);
    break;
  case GUI_EVENT_LIST_BOX_CHANGED:
    if (FileList && FileSystem)
      FileName = chosen && !FileList->isDirectory(u32(selected))
                     ? decodeName(FileList->getFullFileName(u32(selected)))
                     : core::stringw();
    break;
  case GUI_EVENT_LIST_BOX_SELECTED_AGAIN:
    if (!chosen)
      break;
    if (FileList->isDirectory(u32(selected)))
    {
      const char* name = FileList->getFileName(u32(selected));
      const core::stringc folder =
          core::stringc(name) == ".." ? parentFolder(Folder) : core::stringc(FileList->getFullFileName(u32(selected)));
      // A folder that cannot be read leaves the listing where it was.
      if (!fillListBox(folder))
        fillListBox(Folder);
      FileName.clear();
      break;
    }
    FileName = decodeName(FileList->getFullFileName(u32(selected)));
    return true;
  default:
    break;
  }
  return IGUIElement::onEvent(event);
}

} // namespace zorvex::gui
