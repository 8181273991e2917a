#pragma once
// Writing a whole XML document (the scene and GUI files): by name through the
// file system, or into a file already open: the header, then what `body`
// writes. False when the file or the writer cannot be made.
#include "zorvex/io/IFileSystem.h"
#include "zorvex/io/IWriteFile.h"
#include "zorvex/io/IXMLWriter.h"

namespace zorvex::io {

template <class Body>
bool writeXMLDocument(IFileSystem* fileSystem, IWriteFile* file, Body&& body)
{
  if (!file || !fileSystem)
    return false;
  IXMLWriter* writer = fileSystem->createXMLWriter(file);
  if (!writer)
    return false;
  writer->writeXMLHeader();
  body(writer);
  writer->drop();
  return true;
}

// Opens `fileName` for writing and hands it to `save`, which answers whether
// it wrote the document.
template <class Save>
bool writeXMLDocumentFile(IFileSystem* fileSystem, const char* fileName, Save&& save)
{
  IWriteFile* file = fileSystem ? fileSystem->createAndWriteFile(fileName, false) : nullptr;
  if (!file)
    return false;
  const bool saved = save(file);
  file->drop();
  return saved;
}

} // namespace zorvex::io
