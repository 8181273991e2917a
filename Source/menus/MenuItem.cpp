/*
 * Gives an element its id on construction, hooks it to its parent and searches upwards through the
 * parent links.
 */
#include "menus/MenuItem.h"

#include "menus/MenuContainer.h"

MenuItem::MenuItem(int kind) : m_kind(kind), m_id(TakeId(-1)) {}

MenuItem::MenuItem(int id, int kind) : m_kind(kind), m_id(TakeId(id)) {}

MenuItem::MenuItem(MenuItem* parent, int id, int kind) : m_kind(kind), m_id(TakeId(id)), m_parent(parent) {
    m_enabled = parent != nullptr;
    // A parent that is not a container is still linked, but does not list or own the item.
    if (auto* container = dynamic_cast<MenuContainer*>(parent)) container->AddChild(this);
}

MenuItem* MenuItem::FindAncestorOfKind(int kind) const {
    for (MenuItem* item = m_parent; item; item = item->GetParent())
        if (item->GetKind() == kind) return item;
    return nullptr;
}
