// A frame's menu bar built from its menu model; check marks and disabled items follow the model.
#include <QAction>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>

#include "ui/controls.h"
#include "ui/menu.h"
#include "ui/qt/qt_internal.h"

namespace vrl::qt {

namespace {

// "~" marks the mnemonic; a literal "&" is doubled for Qt.
QString menuText(const std::string& text) {
    QString t = toQt(text);
    t.replace(QLatin1Char('&'), QLatin1String("&&"));
    t.replace(QLatin1Char('~'), QLatin1Char('&'));
    return t;
}

void addItems(QMenu* menu, const std::vector<MenuItem>& items, NativeWindow& nw) {
    const Hwnd frame = nw.hwnd;
    for (const MenuItem& m : items) {
        if (m.separator) {
            menu->addSeparator();
        } else if (!m.items.empty()) {
            addItems(menu->addMenu(menuText(m.text)), m.items, nw);
        } else {
            QAction* a = menu->addAction(menuText(m.text));
            const uint16_t id = m.id;
            QObject::connect(a, &QAction::triggered, a, [frame, id] {
                userMenu(frame, id);
                // Qt flipped the check mark of a checkable item itself: the model decides.
                if (WindowRecord* rec = windowRecord(frame)) syncMenu(*rec);
            });
            nw.actions.push_back({m.id, a});
        }
    }
}

}  // namespace

void syncMenu(WindowRecord& frame) {
    NativeWindow* nw = nativeOf(frame);
    auto* mw = nw ? qobject_cast<QMainWindow*>(nw->widget.data()) : nullptr;
    if (!mw || !frame.menu) return;
    if (!nw->menuBuilt) {
        nw->menuBuilt = true;
        QMenuBar* bar = mw->menuBar();
        for (const MenuItem& top : frame.menu->bar) {
            if (top.items.empty()) {
                QAction* a = bar->addAction(menuText(top.text));
                const Hwnd h = frame.hwnd;
                const uint16_t id = top.id;
                QObject::connect(a, &QAction::triggered, a, [h, id] { userMenu(h, id); });
                nw->actions.push_back({top.id, a});
            } else {
                addItems(bar->addMenu(menuText(top.text)), top.items, *nw);
            }
        }
        // The frame grew by the menu bar: its area keeps the record's size.
        applyGeometry(frame);
    }
    for (auto& [id, action] : nw->actions) {
        if (!action) continue;
        const MenuItem* m = findMenuItem(*frame.menu, id);
        if (!m) continue;
        action->setEnabled(!m->disabled);
        // Only a checked item shows a check box: unchecked ones look like plain items.
        action->setCheckable(m->checked);
        action->setChecked(m->checked);
    }
}

}  // namespace vrl::qt
