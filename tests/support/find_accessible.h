// What a screen reader finds below an accessible object (Qt tests only).
#pragma once

#include <QAccessible>
#include <QString>

namespace vrl::test {

// The accessible object below `root` with this role and name; null when there is none.
inline QAccessibleInterface* findAccessible(QAccessibleInterface* root, QAccessible::Role role, const QString& name) {
    if (!root) return nullptr;
    if (root->role() == role && root->text(QAccessible::Name) == name) return root;
    for (int i = 0; i < root->childCount(); ++i)
        if (QAccessibleInterface* found = findAccessible(root->child(i), role, name)) return found;
    return nullptr;
}

}  // namespace vrl::test
