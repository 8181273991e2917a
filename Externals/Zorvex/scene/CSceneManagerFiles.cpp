// Scene files: the graph under the root node as "zov_scene" XML, written
// and read through the registered factories.
#include "zorvex/core/log.h"
#include "zorvex/io/CXMLAttributesReader.h"
#include "zorvex/io/CXMLAttributesWriter.h"
#include "zorvex/io/IAttributes.h"
#include "zorvex/io/IFileSystem.h"
#include "zorvex/io/IReadFile.h"
#include "zorvex/io/IWriteFile.h"
#include "zorvex/io/IXMLReader.h"
#include "zorvex/io/IXMLWriter.h"
#include "zorvex/io/XMLDocumentWriting.h"
#include "zorvex/scene/CSceneManager.h"
#include "zorvex/scene/ISceneNodeAnimator.h"
#include "zorvex/scene/ISceneNodeFactory.h"
#include "zorvex/scene/ISceneUserDataCallback.h"

namespace zorvex::scene {

namespace {

// Writes the node graph below Root as nested XML elements and rebuilds it from such a document.
// Saving recurses through writeSceneNode, while loading recurses through readSceneNode, which
// hands over to a separate reader for materials, animators and user data. All of these share one
// forward-only XML reader, so a function that is handed an element has to consume it up to its
// closing tag before it returns. Nodes and animators are made by asking the registered factories
// for a type name, and attributes travel through short-lived stores that are dropped after use.
const wchar_t* const AttributesElement = L"attributes";
const wchar_t* const MaterialsElement = L"materials";
const wchar_t* const AnimatorsElement = L"animators";
const wchar_t* const UserDataElement = L"userData";

// Keeps the low byte of each character.
core::stringc narrow(const wchar_t* text)
{
  // A null text gives an empty string, since the loop tests the pointer first. Characters above
  // 0xFF lose their high bits: 0x0141 becomes 0x41.
  core::stringc out;
  for (; text && *text; ++text)
    out += char(*text & 0xFF);
  return out;
}

core::stringw widen(const char* text)
{
  // The cast through u8 stops bytes from 0x80 up from being sign-extended where char is signed, so
  // 0xE9 becomes 0x00E9 and narrow turns it back into the same byte. Null gives an empty string.
  core::stringw out;
  for (; text && *text; ++text)
    out += wchar_t(u8(*text));
  return out;
}

bool isElement(io::IXMLReader* reader, const wchar_t* name)
{
  // One side has to be a string object, because comparing two wchar_t pointers would compare
  // addresses and not text.
  return core::stringw(reader->getNodeName()) == name;
}

// A fresh store filled from the "attributes" element the reader stands on.
io::IAttributes* readAttributes(io::IFileSystem* fileSystem, video::IVideoDriver* driver, io::IXMLReader* reader,
                                bool currentElementOnly)
{
  // The reference from createEmptyAttributes passes to the caller, which has to drop the store
  // when it is done with it.
  io::IAttributes* store = fileSystem->createEmptyAttributes(driver);
  io::CXMLAttributesReader attributesReader(reader, currentElementOnly);
  attributesReader.read(store);
  return store;
}

void writeAttributes(io::IXMLWriter* writer, io::IAttributes* store)
{
  io::CXMLAttributesWriter attributesWriter(writer, false);
  attributesWriter.write(store);
}

} // namespace

// ---------------------------------------------------------------------------
// Saving

bool CSceneManager::saveScene(const char* fileName, ISceneUserDataCallback* callback)
{
  // The lambda passes the opened file on to the overload below, so saving by name and saving to an
  // open file produce the document in the same way.
  return io::writeXMLDocumentFile(FileSystem.get(), fileName,
                                  [&](io::IWriteFile* file) { return saveScene(file, callback); });
}

bool CSceneManager::saveScene(io::IWriteFile* file, ISceneUserDataCallback* callback)
{
  // Starting at Root makes the scene element the outermost one, with all other nodes nested inside
  // it.
  return io::writeXMLDocument(FileSystem.get(), file,
                              [&](io::IXMLWriter* writer) { writeSceneNode(writer, Root, callback); });
}

void CSceneManager::writeSceneNode(io::IXMLWriter* writer, ISceneNode* node, ISceneUserDataCallback* callback)
{
  // A debug object is left out together with its whole subtree, because this return comes before
  // the recursion into the children.
  if (!writer || !node || node->isDebugObject())
    return;

  // The name is kept for the closing tag at the end of the function, so that opening and closing
  // tags agree whichever branch is taken.
  const wchar_t* element;
  if (node == Root) {
    element = SceneElementName.c_str();
    writer->writeElement(element, false);
  } else {
    element = NodeElementName.c_str();
    // The string needs a name of its own because writeElement receives a raw pointer into it. If
    // the type name is null, widen makes it empty and the attribute is still written.
    const core::stringw typeName = widen(getSceneNodeTypeName(node->getType()));
    writer->writeElement(element, false, TypeAttributeName.c_str(), typeName.c_str());
  }
  writer->writeLineBreak();
  writer->writeLineBreak();

  // One store serves the node first and then, after clear(), its animators in turn. Each level of
  // the recursion holds its own store until its children are written.
  io::IAttributes* store = FileSystem->createEmptyAttributes(CurrentDriver);
  node->serializeAttributes(store, nullptr);
  // A node without attributes gets no attributes element, and loading then never calls
  // deserializeAttributes on it.
  if (store->getAttributeCount() != 0) {
    writeAttributes(writer, store);
    writer->writeLineBreak();
  }

  if (node->getMaterialCount() != 0 && CurrentDriver) {
    writer->writeElement(MaterialsElement, false);
    writer->writeLineBreak();
    writer->writeClosingTag(MaterialsElement);
    writer->writeLineBreak();
  }

  if (!node->getAnimators().empty()) {
    writer->writeElement(AnimatorsElement, false);
    writer->writeLineBreak();
    for (ISceneNodeAnimator* animator : node->getAnimators()) {
      if (!animator)
        continue;
      // Without this the node's own attributes, or those of the animator before, would be written
      // into this animator's element as well.
      store->clear();
      const char* typeName = getSceneNodeAnimatorTypeName(animator->getType());
      // The type is saved as an ordinary attribute so that readAnimators can pick a factory before
      // an animator exists to deserialize the rest.
      store->addString("Type", typeName ? typeName : "");
      animator->serializeAttributes(store, nullptr);
      writeAttributes(writer, store);
    }
    writer->writeClosingTag(AnimatorsElement);
    writer->writeLineBreak();
  }

  if (callback) {
    // A null result means that the node has no user data, and no element is written. Otherwise the
    // store belongs to this function, which drops it after writing.
    if (io::IAttributes* userData = callback->createUserData(node)) {
      writer->writeLineBreak();
      writer->writeElement(UserDataElement, false);
      writer->writeLineBreak();
      writeAttributes(writer, userData);
      writer->writeClosingTag(UserDataElement);
      writer->writeLineBreak();
      writer->writeLineBreak();
      userData->drop();
    }
  }

  // Children go inside this node's element, ahead of its closing tag; that nesting is the only
  // record of who their parent is.
  for (ISceneNode* child : node->getChildren())
    writeSceneNode(writer, child, callback);

  store->drop();
  writer->writeClosingTag(element);
  writer->writeLineBreak();
  writer->writeLineBreak();
}

// ---------------------------------------------------------------------------
// Loading

bool CSceneManager::loadScene(const char* fileName, ISceneUserDataCallback* callback)
{
  io::IReadFile* file = FileSystem && fileName ? FileSystem->createAndOpenFile(fileName) : nullptr;
  if (!file) {
    core::logTextWithHint("Unable to open scene file", fileName ? fileName : "", ELL_ERROR);
    return false;
  }
  const bool loaded = loadScene(file, callback);
  // The file was opened here and so is dropped here, whether loading worked or not. The overload
  // that takes a file leaves its caller's reference alone.
  file->drop();
  return loaded;
}

bool CSceneManager::loadScene(io::IReadFile* file, ISceneUserDataCallback* callback)
{
  if (!file) {
    core::logText("Unable to open scene file", ELL_ERROR);
    return false;
  }
  io::IXMLReader* reader = FileSystem ? FileSystem->createXMLReader(file) : nullptr;
  if (!reader) {
    core::logTextWithHint("Scene is not a valid XML file", file->getFileName(), ELL_ERROR);
    return false;
  }
  // In the loop the call stands to the left of &&, so it still runs once complete is false; the
  // other order would skip it.
  bool complete = true;
  while (reader->read())
    complete = readSceneNode(reader, nullptr, callback) && complete;
  reader->drop();
  // A file that ends inside an element is cut short; what was read stays.
  return complete;
}

// Reads one element with all its contents. A null parent means the top level, where the scene
// element stands for Root, or the inside of a node that could not be created, whose child nodes
// are then read past without being made. An unknown type is logged but does not count as failure;
// false means that the document ended before a closing tag.
bool CSceneManager::readSceneNode(io::IXMLReader* reader, ISceneNode* parent, ISceneUserDataCallback* callback)
{
  if (reader->getNodeType() != io::EXN_ELEMENT)
    return true;

  ISceneNode* node = nullptr;
  if (parent) {
    if (isElement(reader, NodeElementName.c_str())) {
      const core::stringc typeName = narrow(reader->getAttributeValue(TypeAttributeName.c_str()));
      // Factories are asked from the back of the list, and the first to return a node ends the
      // search, so the one nearer the back wins where two know the same name.
      for (auto it = NodeFactories.rbegin(); it != NodeFactories.rend() && !node; ++it)
        node = (*it)->createSceneNodeByName(typeName.c_str(), parent);
      if (!node)
        core::logTextWithHint("Could not create scene node of unknown type", typeName.c_str(), ELL_INFORMATION);
    }
  } else if (isElement(reader, SceneElementName.c_str())) {
    node = Root;
  }

  bool closed = false;
  bool nestedClosed = true;
  while (!closed && reader->read()) {
    const io::EXML_NODE type = reader->getNodeType();
    if (type == io::EXN_ELEMENT) {
      if (isElement(reader, AttributesElement)) {
        // The store is read even when there is no node, because reading it is what moves the
        // reader over the attributes.
        io::IAttributes* store = readAttributes(FileSystem.get(), CurrentDriver, reader, true);
        if (node)
          node->deserializeAttributes(store, nullptr);
        store->drop();
      } else if (isElement(reader, MaterialsElement)) {
        readMaterials(reader, node);
      } else if (isElement(reader, AnimatorsElement)) {
        readAnimators(reader, node);
      } else if (isElement(reader, UserDataElement)) {
        readUserData(reader, node, callback);
      } else if (isElement(reader, NodeElementName.c_str()) || isElement(reader, SceneElementName.c_str())) {
        // A nested element cut short has read to the end of the document;
        // this node still counts as created.
        if (!readSceneNode(reader, node, callback))
          nestedClosed = false;
      } else {
        // The loop simply goes on with what is inside the unknown element, so known elements found
        // there are applied to this node.
        core::logTextWithHint("Found unknown element in zorvex scene file", narrow(reader->getNodeName()).c_str(),
                              ELL_INFORMATION);
      }
    } else if (type == io::EXN_ELEMENT_END) {
      // Nested node elements consume their own closing tags in the recursion, so a closing tag
      // that arrives here belongs to this element. Closing tags with other names leave the loop
      // running.
      closed = isElement(reader, NodeElementName.c_str()) || isElement(reader, SceneElementName.c_str());
    }
  }

  // The callback comes after the contents, so it sees the node with its attributes, animators and
  // children in place. Children are thus reported before their parents, and Root last.
  if (node && callback)
    callback->onNodeCreated(node);
  return closed && nestedClosed;
}

void CSceneManager::readMaterials(io::IXMLReader* reader, ISceneNode*)
{
  while (reader->read()) {
    if (reader->getNodeType() == io::EXN_ELEMENT && isElement(reader, AttributesElement)) {
      io::IAttributes* store = readAttributes(FileSystem.get(), CurrentDriver, reader, false);
      store->drop();
    } else if (reader->getNodeType() == io::EXN_ELEMENT_END && isElement(reader, MaterialsElement)) {
      return;
    }
  }
}

void CSceneManager::readAnimators(io::IXMLReader* reader, ISceneNode* node)
{
  // The element holds one attributes element per animator, so the loop goes on until the animators
  // closing tag instead of stopping after the first store.
  while (reader->read()) {
    if (reader->getNodeType() == io::EXN_ELEMENT && isElement(reader, AttributesElement)) {
      io::IAttributes* store = readAttributes(FileSystem.get(), CurrentDriver, reader, true);
      if (node) {
        const core::stringc typeName = store->getString("Type");
        ISceneNodeAnimator* animator = nullptr;
        // Here the search runs from the front, and the first factory to return an animator wins.
        // If none knows the name, the entry is passed over.
        for (ISceneNodeAnimatorFactory* factory : AnimatorFactories)
          if ((animator = factory->createAnimatorByName(typeName.c_str(), node)) != nullptr)
            break;
        if (animator) {
          animator->deserializeAttributes(store, nullptr);
          // This releases the reference returned by the factory. Nothing here attaches the
          // animator, so the factory has to do that with the node it is given.
          animator->drop();
        }
      }
      store->drop();
    } else if (reader->getNodeType() == io::EXN_ELEMENT_END && isElement(reader, AnimatorsElement)) {
      return;
    }
  }
}

void CSceneManager::readUserData(io::IXMLReader* reader, ISceneNode* node, ISceneUserDataCallback* callback)
{
  while (reader->read()) {
    if (reader->getNodeType() == io::EXN_ELEMENT && isElement(reader, AttributesElement)) {
      // The store is dropped right after the callback returns, so a callback that wants to keep it
      // has to grab it. This call comes before onNodeCreated for the same node.
      io::IAttributes* store = readAttributes(FileSystem.get(), CurrentDriver, reader, true);
      if (node && callback)
        callback->onUserDataRead(node, store);
      store->drop();
    } else if (reader->getNodeType() == io::EXN_ELEMENT_END && isElement(reader, UserDataElement)) {
      return;
    }
  }
}

} // namespace zorvex::scene
