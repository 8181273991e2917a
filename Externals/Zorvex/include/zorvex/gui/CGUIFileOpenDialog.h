#pragma once
// The file-open dialog: the folder it shows in a bordered line, its entries
// in a list box (".." first), "OK", "Cancel" and a close button. It browses
// folders of its own, starting at the process's working directory, which it
// never changes.
#include <boost/intrusive_ptr.hpp>

#include "zorvex/core/stringc.h"
#include "zorvex/gui/CGUIDialogBase.h"
#include "zorvex/gui/IGUIFileOpenDialog.h"
#include "zorvex/io/IFileSystem.h"

namespace zorvex::gui {

class IGUIListBox;
class IGUIStaticText;

class CGUIFileOpenDialog : public CGUIDialogBase<IGUIFileOpenDialog>
{
public:
  // The parent is required.
  CGUIFileOpenDialog(const wchar_t* title, IGUIEnvironment* environment, IGUIElement* parent, s32 id);
  ~CGUIFileOpenDialog() override;

  const wchar_t* getFileName() const override { return FileName.c_str(); }

  // The folder listed.
  const core::stringc& getFolder() const { return Folder; }
  IGUIListBox* getFileBox() const { return FileBox; }
  IGUIStaticText* getPathText() const { return PathText; }

  // The name as UTF-8 when it is valid UTF-8, else one character per byte.
  static core::stringw decodeName(const char* name);

private:
  bool onDialogEvent(const SEvent& event) override;
  // Lists the folder; false (and nothing changes) when it cannot be read.
  bool fillListBox(const core::stringc& folder);

  core::stringw FileName;
  core::stringc Folder;
  IGUIListBox* FileBox = nullptr;
  IGUIStaticText* PathText = nullptr;
  boost::intrusive_ptr<io::IFileSystem> FileSystem;
  io::IFileList* FileList = nullptr;
};

} // namespace zorvex::gui
