// The controls on Qt widgets: the record's control state is the truth, the widget mirrors it, and
// what the user does goes back through the window layer's user* calls.
#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QAbstractListModel>
#include <QListView>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QSpinBox>

#include <algorithm>

#include "ui/backend.h"
#include "ui/controls.h"
#include "ui/qt/qt_internal.h"

namespace vrl::qt {

namespace {

// Buttons whose state the window layer keeps: a click does not change it by itself.
class LayerCheckBox : public QCheckBox {
public:
    using QCheckBox::QCheckBox;

protected:
    void nextCheckState() override {}
};

class LayerRadioButton : public QRadioButton {
public:
    using QRadioButton::QRadioButton;

protected:
    void nextCheckState() override {}
};

// The items of a list box's record, read where the view needs them: a list of a whole track's
// lines costs no widget item per line.
class RecordListModel : public QAbstractListModel {
public:
    RecordListModel(Hwnd hwnd, QObject* parent) : QAbstractListModel(parent), hwnd_(hwnd) {}
    int rowCount(const QModelIndex& parent) const override {
        if (parent.isValid()) return 0;
        return shownRows_;
    }
    // The view asks for every row's index when it lays out a long list: no virtual checks on the way.
    QModelIndex index(int row, int column = 0, const QModelIndex& parent = QModelIndex()) const override {
        if (parent.isValid() || column != 0 || row < 0 || row >= shownRows_) return {};
        return createIndex(row, 0);
    }
    QVariant data(const QModelIndex& index, int role) const override {
        const WindowRecord* rec = windowRecord(hwnd_);
        if (!rec || index.row() < 0 || size_t(index.row()) >= rec->control.items.size()) return {};
        if (role != Qt::DisplayRole && role != Qt::AccessibleTextRole && role != Qt::UserRole) return {};
        const std::string item = rec->control.itemSource ? rec->control.itemSource(index.row())
                                                         : rec->control.items[size_t(index.row())];
        const bool separator = item == "\x07";
        if (role == Qt::DisplayRole) return separator ? QString() : toQt(item);
        if (role == Qt::AccessibleTextRole) return separator ? QStringLiteral("separator") : toQt(item);
        if (role == Qt::UserRole) return separator;
        return {};
    }
    // The record's items changed: the view takes their count again and repaints.
    void refresh() {
        const WindowRecord* rec = windowRecord(hwnd_);
        const int rows = rec ? int(rec->control.items.size()) : 0;
        if (rows < shownRows_) {
            beginRemoveRows(QModelIndex(), rows, shownRows_ - 1);
            shownRows_ = rows;
            endRemoveRows();
        } else if (rows > shownRows_) {
            beginInsertRows(QModelIndex(), shownRows_, rows - 1);
            shownRows_ = rows;
            endInsertRows();
        }
        if (rows > 0) emit dataChanged(index(0), index(rows - 1));
    }

private:
    Hwnd hwnd_;
    int shownRows_ = 0;
};

// A list box's view; changes of its record reach it once a burst of them is over. A typed character
// goes to the list's owner first (a dialog may use it as a command key, as the Track Event Editor's
// "+", its Delete and Ctrl chords); what the owner leaves is the list's own.
class LayerListView : public QListView {
public:
    LayerListView(QWidget* parent, Hwnd h) : QListView(parent), hwnd(h) {}
    bool syncPending = false;

protected:
    void keyPressEvent(QKeyEvent* e) override {
        uint16_t flags = 0, ch = 0, vk = 0;
        if (translateKey(e, flags, ch, vk) &&
            ((flags & (KC_CHAR | KC_CTRL)) || ((flags & KC_VIRTUALKEY) && vk == VK_DELETE)) &&
            send(hwnd, WM_CHAR, flags, mpFromShorts(ch, vk)) != 0) {
            e->accept();
            return;
        }
        QListView::keyPressEvent(e);
    }

private:
    Hwnd hwnd;
};

// A separator line (the one character 0x07) shows as a thin rule.
class SeparatorDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QStyledItemDelegate::paint(painter, option, index);
        if (!index.data(Qt::UserRole).toBool()) return;
        painter->save();
        painter->setPen(option.palette.color(QPalette::Mid));
        const int y = option.rect.center().y();
        painter->drawLine(option.rect.left() + 2, y, option.rect.right() - 2, y);
        painter->restore();
    }
};

Qt::CheckState checkState(int32_t check) {
    return check == 1 ? Qt::Checked : check == 2 ? Qt::PartiallyChecked : Qt::Unchecked;
}

// The widget of a control's record; null when the window or its widget is gone.
template <class W>
W* widgetOf(Hwnd hwnd) {
    NativeWindow* nw = nativeOf(hwnd);
    return nw ? qobject_cast<W*>(nw->widget.data()) : nullptr;
}

// The user changed a list view's selection: the record follows, item by item (LN_SELECT each).
void listSelectionChanged(Hwnd hwnd) {
    auto* list = widgetOf<QListView>(hwnd);
    WindowRecord* rec = windowRecord(hwnd);
    if (!list || !rec || !list->selectionModel()) return;
    const bool single = (rec->style & (LS_MULTIPLESEL | LS_EXTENDEDSEL)) == 0;
    const int count = std::min(list->model()->rowCount(), int(rec->control.selected.size()));
    std::vector<uint8_t> wanted(static_cast<size_t>(count), 0);
    for (const QModelIndex& i : list->selectionModel()->selectedIndexes())
        if (i.row() < count) wanted[size_t(i.row())] = 1;
    // Items leave the selection before others join it, so that no notification sees a block of the
    // old and the new selection together.
    for (const bool joining : {false, true}) {
        for (int i = 0; i < count; ++i) {
            rec = windowRecord(hwnd);
            if (!rec || i >= int(rec->control.selected.size())) return;
            const bool on = wanted[size_t(i)] != 0;
            if (on != joining || on == (rec->control.selected[size_t(i)] != 0)) continue;
            if (single && !on) continue;  // the new selection drops the old one
            listSelect(hwnd, i, on);
        }
    }
}

void scrollAction(Hwnd hwnd, int action) {
    auto* bar = widgetOf<QScrollBar>(hwnd);
    if (!bar) return;
    uint16_t command = 0;
    switch (action) {
    case QAbstractSlider::SliderSingleStepAdd: command = SB_LINEDOWN; break;
    case QAbstractSlider::SliderSingleStepSub: command = SB_LINEUP; break;
    case QAbstractSlider::SliderPageStepAdd: command = SB_PAGEDOWN; break;
    case QAbstractSlider::SliderPageStepSub: command = SB_PAGEUP; break;
    case QAbstractSlider::SliderMove: command = SB_SLIDERTRACK; break;
    default: return;
    }
    const int wanted = bar->sliderPosition();
    userScroll(hwnd, command, wanted);
    // The owner moves the slider (scrollSet); until it does, it stays where the record says.
    if (WindowRecord* rec = windowRecord(hwnd); rec && (bar = widgetOf<QScrollBar>(hwnd))) {
        bar->setSliderPosition(rec->control.scrollPos);
    }
}

bool sameItems(const QComboBox* combo, const std::vector<std::string>& items) {
    if (combo->count() != int(items.size())) return false;
    for (int i = 0; i < combo->count(); ++i) {
        if (combo->itemText(i) != toQt(items[size_t(i)])) return false;
    }
    return true;
}

// The presentation font and the name assistive technology knows the control by.
void syncFontAndName(QWidget* w, const WindowRecord& rec, uint32_t what) {
    const ControlState& c = rec.control;
    if ((what & CHANGED_CONTROL) && !c.font.empty() && rec.wclass != WindowClass::GraphicButton) {
        const QFont font = presentationFont(c.font);
        if (w->font() != font) w->setFont(font);
    }
    // A graphic button is called by its caption.
    const QString name = rec.accessibleName.empty() && rec.wclass == WindowClass::GraphicButton
                             ? toQt(rec.text).trimmed()
                             : toQt(rec.accessibleName);
    if (!name.isEmpty() && w->accessibleName() != name) w->setAccessibleName(name);
}

void syncListNow(QListView* list, Hwnd hwnd) {
    const WindowRecord* recp = windowRecord(hwnd);
    if (!recp) return;
    const WindowRecord& rec = *recp;
    syncFontAndName(list, rec, CHANGED_CONTROL);
    auto* model = static_cast<RecordListModel*>(list->model());
    const QSignalBlocker block(list);
    const QSignalBlocker blockSelection(list->selectionModel());
    model->refresh();
    const ControlState& c = rec.control;
    // The selection as ranges of selected items.
    QItemSelection selection;
    int first = -1;
    const int rows = model->rowCount(QModelIndex());
    for (int i = 0; i < rows;) {
        if (size_t(i) >= c.selected.size() || !c.selected[size_t(i)]) {
            ++i;
            continue;
        }
        int j = i;
        while (j + 1 < rows && size_t(j + 1) < c.selected.size() && c.selected[size_t(j + 1)]) ++j;
        if (first < 0) first = i;
        selection.select(model->index(i), model->index(j));
        i = j + 1;
    }
    list->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
    // A single-selection list's cursor follows its item; a multiple one keeps the user's cursor.
    if (first >= 0 && (rec.style & (LS_MULTIPLESEL | LS_EXTENDEDSEL)) == 0)
        list->selectionModel()->setCurrentIndex(model->index(first), QItemSelectionModel::NoUpdate);
    list->viewport()->update();  // the view heard nothing of the blocked selection signals
    {
        const QSignalBlocker blockBar(list->verticalScrollBar());
        list->verticalScrollBar()->setValue(c.topIndex);
    }
    const QSignalBlocker blockBar(list->horizontalScrollBar());
    list->horizontalScrollBar()->setValue(c.horizontalOffset);
}

// Changes of a list come in bursts (a whole track's lines, a renumbering): the view follows once
// the burst is over, before the next input is handled.
void syncList(LayerListView* list, const WindowRecord& rec) {
    if (list->syncPending) return;
    list->syncPending = true;
    const Hwnd hwnd = rec.hwnd;
    QPointer<LayerListView> guard(list);
    QTimer::singleShot(0, list, [guard, hwnd] {
        if (!guard) return;
        guard->syncPending = false;
        syncListNow(guard, hwnd);
    });
}

void syncCombo(QComboBox* combo, const WindowRecord& rec) {
    const QSignalBlocker block(combo);
    const ControlState& c = rec.control;
    if (!sameItems(combo, c.items)) {
        combo->clear();
        for (const std::string& item : c.items) combo->addItem(toQt(item));
    }
    auto selected = std::find(c.selected.begin(), c.selected.end(), 1);
    int index = selected == c.selected.end() ? -1 : int(selected - c.selected.begin());
    if (combo->currentIndex() != index) combo->setCurrentIndex(index);
    if (combo->isEditable() && fromQt(combo->currentText(), rec.control.fileNames) != rec.text)
        combo->setEditText(toQt(rec.text));
}

}  // namespace

QWidget* createControlWidget(WindowRecord& rec, QWidget* parent) {
    const Hwnd hwnd = rec.hwnd;
    switch (rec.wclass) {
    case WindowClass::PushButton: {
        auto* b = new QPushButton(parent);
        b->setAutoDefault(true);
        b->setDefault((rec.style & BS_DEFAULT) != 0);
        QPointer<QPushButton> guard(b);
        QObject::connect(b, &QPushButton::clicked, b, [hwnd, guard] {
            userClick(hwnd);
            // A push button shown down (its record's check set) stays as its record says.
            const WindowRecord* r = windowRecord(hwnd);
            if (guard && r && guard->isCheckable()) {
                const QSignalBlocker block(guard);
                guard->setChecked(r->control.check != 0);
            }
        });
        return b;
    }
    case WindowClass::GraphicButton: return createGraphicButton(hwnd, parent);
    case WindowClass::CheckBox: {
        auto* b = new LayerCheckBox(parent);
        b->setTristate((rec.style & BS_3STATE) != 0);
        QObject::connect(b, &QCheckBox::clicked, b, [hwnd] { userClick(hwnd); });
        return b;
    }
    case WindowClass::RadioButton: {
        auto* b = new LayerRadioButton(parent);
        b->setAutoExclusive(false);
        QObject::connect(b, &QRadioButton::clicked, b, [hwnd] { userClick(hwnd); });
        return b;
    }
    case WindowClass::Entry: {
        auto* e = new QLineEdit(parent);
        e->setReadOnly((rec.style & ES_READONLY) != 0);
        // Typed, composed by an input method or set by assistive technology: whatever the field holds is read.
        QObject::connect(e, &QLineEdit::textChanged, e, [hwnd](const QString& t) {
            const WindowRecord* r = windowRecord(hwnd);
            if (!r) return;
            const std::string bytes = fromQt(t, r->control.fileNames);
            if (bytes != r->text) userEdit(hwnd, bytes);
        });
        return e;
    }
    case WindowClass::ListBox: {
        auto* l = new LayerListView(parent, hwnd);
        l->setModel(new RecordListModel(hwnd, l));
        l->setItemDelegate(new SeparatorDelegate(l));
        l->setSelectionMode((rec.style & LS_EXTENDEDSEL)   ? QAbstractItemView::ExtendedSelection
                            : (rec.style & LS_MULTIPLESEL) ? QAbstractItemView::MultiSelection
                                                           : QAbstractItemView::SingleSelection);
        l->setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
        l->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
        l->setHorizontalScrollBarPolicy((rec.style & LS_HORZSCROLL) ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
        l->setUniformItemSizes(true);
        l->setEditTriggers(QAbstractItemView::NoEditTriggers);
        QObject::connect(l->selectionModel(), &QItemSelectionModel::selectionChanged, l,
                         [hwnd] { listSelectionChanged(hwnd); });
        QObject::connect(l, &QListView::activated, l, [hwnd](const QModelIndex& i) { userEnter(hwnd, i.row()); });
        QObject::connect(l->verticalScrollBar(), &QScrollBar::valueChanged, l, [hwnd](int v) {
            if (WindowRecord* r = windowRecord(hwnd)) r->control.topIndex = v;
        });
        QObject::connect(l->horizontalScrollBar(), &QScrollBar::valueChanged, l, [hwnd](int v) {
            if (WindowRecord* r = windowRecord(hwnd)) r->control.horizontalOffset = v;
        });
        return l;
    }
    case WindowClass::SpinButton: {
        auto* s = new QSpinBox(parent);
        QObject::connect(s, &QSpinBox::valueChanged, s, [hwnd](int v) { userSpin(hwnd, v); });
        return s;
    }
    case WindowClass::ScrollBar: {
        auto* b = new QScrollBar((rec.style & SBS_VERT) ? Qt::Vertical : Qt::Horizontal, parent);
        QObject::connect(b, &QScrollBar::actionTriggered, b, [hwnd](int action) { scrollAction(hwnd, action); });
        QObject::connect(b, &QScrollBar::sliderReleased, b, [hwnd] {
            if (auto* bar = widgetOf<QScrollBar>(hwnd)) {
                userScroll(hwnd, SB_SLIDERPOSITION, bar->sliderPosition());
                userScroll(hwnd, SB_ENDSCROLL, 0);
            }
        });
        return b;
    }
    case WindowClass::ComboBox: {
        auto* c = new QComboBox(parent);
        c->setEditable((rec.style & CBS_DROPDOWNLIST) == 0);
        QObject::connect(c, &QComboBox::activated, c, [hwnd](int index) { userSelect(hwnd, index); });
        if (QLineEdit* e = c->lineEdit()) {
            QObject::connect(e, &QLineEdit::textEdited, c, [hwnd](const QString& t) {
                const WindowRecord* r = windowRecord(hwnd);
                userEdit(hwnd, fromQt(t, r && r->control.fileNames));
            });
        }
        return c;
    }
    case WindowClass::StaticText: {
        auto* l = new QLabel(parent);
        // Static texts show file names and other data: plain text only.
        l->setTextFormat(Qt::PlainText);
        Qt::Alignment a = (rec.style & SS_CENTER)  ? Qt::AlignHCenter
                          : (rec.style & SS_RIGHT) ? Qt::AlignRight
                                                   : Qt::AlignLeft;
        l->setAlignment(a | Qt::AlignVCenter);
        return l;
    }
    case WindowClass::GroupBox: return new QGroupBox(parent);
    case WindowClass::Icon: {
        auto* l = new QLabel(parent);
        l->setAlignment(Qt::AlignCenter);
        return l;
    }
    default: return new QWidget(parent);
    }
}

void syncControl(WindowRecord& rec, uint32_t what) {
    NativeWindow* nw = nativeOf(rec);
    if (!nw || !nw->widget) return;
    QWidget* w = nw->widget;
    if (auto* l = dynamic_cast<LayerListView*>(w)) {
        syncList(l, rec);
        return;
    }
    syncFontAndName(w, rec, what);
    const ControlState& c = rec.control;
    const QString text = toQt(rec.text);
    switch (rec.wclass) {
    case WindowClass::PushButton:
        if (auto* b = qobject_cast<QPushButton*>(w)) {
            if (b->text() != text) b->setText(text);
            // Shown down while its record's check is set (a play button while it plays).
            const bool on = c.check != 0;
            const QSignalBlocker block(b);
            if (on || b->isCheckable()) {
                b->setCheckable(on);
                b->setChecked(on);
            }
        }
        break;
    case WindowClass::GraphicButton: syncGraphicButton(w, rec); break;
    case WindowClass::CheckBox:
    case WindowClass::RadioButton:
        if (auto* b = qobject_cast<QAbstractButton*>(w)) {
            if (b->text() != text) b->setText(text);
            if (auto* box = qobject_cast<QCheckBox*>(b)) {
                const QSignalBlocker block(box);
                if (c.check == 2) box->setTristate(true);
                box->setCheckState(checkState(c.check));
            } else {
                const QSignalBlocker block(b);
                b->setChecked(c.check != 0);
            }
        }
        break;
    case WindowClass::Entry:
        if (auto* e = qobject_cast<QLineEdit*>(w)) {
            const int limit = c.textLimit > 0 ? std::min(c.textLimit, 32767) : 32767;
            if (e->maxLength() != limit) e->setMaxLength(limit);
            if (fromQt(e->text(), rec.control.fileNames) != rec.text) {
                const QSignalBlocker block(e);
                e->setText(text);
            }
        }
        break;
    case WindowClass::ListBox:
        break;  // lists follow in syncList
    case WindowClass::SpinButton:
        if (auto* s = qobject_cast<QSpinBox*>(w)) {
            const QSignalBlocker block(s);
            s->setRange(c.spinLow, c.spinHigh);
            s->setValue(c.spinValue);
        }
        break;
    case WindowClass::ScrollBar:
        if (auto* b = qobject_cast<QScrollBar*>(w)) {
            const QSignalBlocker block(b);
            b->setRange(c.scrollLow, c.scrollHigh);
            b->setPageStep(std::max(1, c.scrollVisible));
            b->setValue(c.scrollPos);
        }
        break;
    case WindowClass::ComboBox:
        if (auto* cb = qobject_cast<QComboBox*>(w)) syncCombo(cb, rec);
        break;
    case WindowClass::StaticText:
        if (auto* l = qobject_cast<QLabel*>(w); l && l->text() != text) l->setText(text);
        break;
    case WindowClass::GroupBox:
        if (auto* g = qobject_cast<QGroupBox*>(w); g && g->title() != text) g->setTitle(text);
        break;
    case WindowClass::Icon:
        if (auto* l = qobject_cast<QLabel*>(w); l && l->pixmap().isNull()) {
            const QImage& image = bitmapImage(rec.id);
            if (!image.isNull()) {
                l->setPixmap(QPixmap::fromImage(image).scaled(std::max(1, rec.pos.cx), std::max(1, rec.pos.cy),
                                                              Qt::KeepAspectRatio, Qt::SmoothTransformation));
            }
        }
        break;
    default: break;
    }
}

}  // namespace vrl::qt
