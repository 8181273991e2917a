#pragma once
// The file-open dialog: the file system's working directory in a bordered
// line, its entries in a list box (".." first), "OK", "Cancel" and a close
// button. Entering a folder changes the working directory, and it stays
// where the user last went when the dialog closes.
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

  IGUIListBox* getFileBox() const { return FileBox; }
  IGUIStaticText* getPathText() const { return PathText; }

  // One wide character per byte, sign-extended.
  static core::stringw widen(const char* name);

private:
  bool onDialogEvent(const SEvent& event) override;
  // Lists the working directory again.
  void fillListBox();

  core::stringw FileName;
  IGUIListBox* FileBox = nullptr;
  IGUIStaticText* PathText = nullptr;
  boost::intrusive_ptr<io::IFileSystem> FileSystem;
  io::IFileList* FileList = nullptr;
};

} // namespace zorvex::gui
