// What assistive technology is told about our own controls: check boxes and radio buttons whose
// state the window layer keeps, the graphic buttons, and tables drawn on a canvas. Every action a
// screen reader takes goes the way of the mouse (userClick, userPress, userRelease).
#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QCheckBox>
#include <QRadioButton>

#include <map>

#include "ui/controls.h"
#include "ui/qt/qt_internal.h"

namespace vrl::qt {

namespace {

constexpr const char* TABLE_OBJECT = "vrlAccessibleTable";

// Checked before an action is passed on: a screen reader may still hold the interface of a control
// that has since been disabled or whose window is gone.
bool usable(const QWidget* w) { return w && w->isEnabled() && isWindow(hwndOfWidget(w)); }

// A check box or radio button: pressed or toggled, it is clicked as the mouse clicks it, so that the
// window layer and the dialog handle it (a three-state box steps to its next state there).
class LayerButtonAccessible : public QAccessibleWidget {
public:
    LayerButtonAccessible(QWidget* w, QAccessible::Role role) : QAccessibleWidget(w, role) {}

    QString text(QAccessible::Text t) const override {
        QString s = QAccessibleWidget::text(t);
        // An ampersand marks the mnemonic in Qt button texts and must not be read out: "&Save"
        // becomes "Save". A name set on the widget itself wins over this.
        if (t == QAccessible::Name && s.isEmpty()) s = button()->text().remove(QLatin1Char('&'));
        return s;
    }

    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.checkable = true;
        const auto* box = qobject_cast<const QCheckBox*>(button());
        s.checkStateMixed = box && box->checkState() == Qt::PartiallyChecked;
        // Only Unchecked counts as not checked, so a partially checked box reports checked and
        // checkStateMixed together. Radio buttons have no third state and use isChecked().
        s.checked = box ? box->checkState() != Qt::Unchecked : button()->isChecked();
        return s;
    }

    QStringList actionNames() const override {
        // A disabled control does not offer press and toggle, matching doAction, which would
        // ignore them.
        if (!widget()->isEnabled()) return QAccessibleWidget::actionNames();
        return QStringList{pressAction(), toggleAction()} + QAccessibleWidget::actionNames();
    }

    void doAction(const QString& action) override {
        if (action == pressAction() || action == toggleAction()) {
            // Both actions end in the same click. The widget's own state is not touched here,
            // since the window layer keeps it and decides what the click changes.
            if (usable(widget())) userClick(hwndOfWidget(widget()));
            return;
        }
        QAccessibleWidget::doAction(action);
    }

private:
    // The cast holds because factory creates this class only for the keys QRadioButton and
    // QCheckBox, both of which are QAbstractButton classes.
    QAbstractButton* button() const { return static_cast<QAbstractButton*>(widget()); }
};

// A graphic button is a push button; pressing it is a press, a release and a click.
class GraphicButtonAccessible : public QAccessibleWidget {
public:
    explicit GraphicButtonAccessible(QWidget* w) : QAccessibleWidget(w, QAccessible::Button) {}

    QString text(QAccessible::Text t) const override {
        QString s = QAccessibleWidget::text(t);
        if (t == QAccessible::Name && s.isEmpty()) {
            // The widget is a plain QWidget with no text property, so the name comes from the
            // window record, without its surrounding blanks.
            if (const WindowRecord* rec = windowRecord(hwndOfWidget(widget()))) s = toQt(rec->text).trimmed();
        }
        return s;
    }

    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        const WindowRecord* rec = windowRecord(hwndOfWidget(widget()));
        // The pressed state also lives in the record; a missing record reads as not pressed.
        s.pressed = rec && rec->control.down;
        s.focusable = false;
        return s;
    }

    QStringList actionNames() const override {
        if (!widget()->isEnabled()) return QAccessibleWidget::actionNames();
        return QStringList{pressAction()} + QAccessibleWidget::actionNames();
    }

    void doAction(const QString& action) override {
        if (action != pressAction()) {
            QAccessibleWidget::doAction(action);
            return;
        }
        if (!usable(widget())) return;
        // The owner may replace the button while handling these: only the handle is used after them.
        const Hwnd h = hwndOfWidget(widget());
        userPress(h);
        if (isWindow(h)) userRelease(h);
        if (isWindow(h)) userClick(h);
    }
};

// The widget that stands for a canvas's table: it draws nothing and lets the mouse through.
class TableWidget : public QWidget {
public:
    // The object name is what syncAccessibleTable searches for to find this widget again. The
    // canvas is the Qt parent and so deletes the widget with itself.
    TableWidget(Hwnd h, QWidget* canvas) : QWidget(canvas), hwnd(h) {
        setObjectName(QLatin1String(TABLE_OBJECT));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
    }
    // Looks the record up by handle on each call and returns null once the window is gone. The
    // pointer leads into the record, so callers use it at once and do not keep it.
    const AccessibleTable* table() const {
        const WindowRecord* rec = windowRecord(hwnd);
        return rec ? &rec->table : nullptr;
    }
    // The row's rectangle in the canvas (y down); the header row lies above the first row.
    QRect rowRect(int row) const {
        const WindowRecord* rec = windowRecord(hwnd);
        if (!rec || rec->table.rowRects.empty()) return {};
        const auto& rects = rec->table.rowRects;
        if (row >= 0 && size_t(row) < rects.size()) return qtRect(rects[size_t(row)], rec->pos.cy);
        // The header has no rectangle of its own: it takes the first row's, moved up by one row
        // height. A first row at y 40 with height 16 puts the header at y 24.
        QRect first = qtRect(rects.front(), rec->pos.cy);
        return first.translated(0, -first.height());
    }
    Hwnd hwnd;
};

class TableAccessible;

// A cell (row >= 0) or a column header (row -1) of a table.
class TableCellAccessible : public QAccessibleInterface, public QAccessibleTableCellInterface {
public:
    TableCellAccessible(TableAccessible* table, int row, int column) : table_(table), row_(row), column_(column) {}

    bool isValid() const override;
    QObject* object() const override { return nullptr; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessibleInterface* parent() const override;
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QString text(QAccessible::Text t) const override;
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override;
    QAccessible::Role role() const override { return row_ < 0 ? QAccessible::ColumnHeader : QAccessible::Cell; }
    QAccessible::State state() const override {
        QAccessible::State s;
        s.readOnly = true;
        return s;
    }
    void* interface_cast(QAccessible::InterfaceType type) override {
        // The cast matters because the result is a void pointer: with two base classes, the table
        // cell part lies at a different address than the object itself.
        return type == QAccessible::TableCellInterface ? static_cast<QAccessibleTableCellInterface*>(this) : nullptr;
    }

    bool isSelected() const override { return false; }
    QList<QAccessibleInterface*> columnHeaderCells() const override;
    QList<QAccessibleInterface*> rowHeaderCells() const override;
    int columnIndex() const override { return column_; }
    int rowIndex() const override { return row_; }
    int columnExtent() const override { return 1; }
    int rowExtent() const override { return 1; }
    QAccessibleInterface* table() const override;

private:
    // Not owned. The table deletes its cells' interfaces in its destructor, so this pointer stays
    // good for as long as the cell is registered.
    TableAccessible* table_;
    // Fixed for the life of the cell; it stands for a position, not for content, and shows
    // whatever text is there when asked.
    int row_, column_;
};

// The table: its column headers, then its cells row by row, as its children.
class TableAccessible : public QAccessibleWidget, public QAccessibleTableInterface {
public:
    explicit TableAccessible(TableWidget* w) : QAccessibleWidget(w, QAccessible::Table) {}
    ~TableAccessible() override {
        // Cells have no QObject whose destruction would make Qt drop them, so the table must
        // unregister them by id.
        for (const auto& [key, id] : cells_) QAccessible::deleteAccessibleInterface(id);
    }

    TableWidget* tableWidget() const { return static_cast<TableWidget*>(widget()); }
    int columns() const {
        const AccessibleTable* t = tableWidget()->table();
        return t ? int(t->columns.size()) : 0;
    }
    int rows() const {
        const AccessibleTable* t = tableWidget()->table();
        return t ? int(t->rows.size()) : 0;
    }
    QString cellText(int row, int column) const {
        const AccessibleTable* t = tableWidget()->table();
        // Every index is checked against the current data, as a cell may be asked after the table
        // shrank. A row may also hold fewer texts than there are columns; the missing ones read as
        // empty.
        if (!t || column < 0 || size_t(column) >= t->columns.size()) return {};
        if (row < 0) return toQt(t->columns[size_t(column)]);
        if (size_t(row) >= t->rows.size() || size_t(column) >= t->rows[size_t(row)].size()) return {};
        return toQt(t->rows[size_t(row)][size_t(column)]);
    }
    QRect cellRect(int row, int column) const {
        // Columns share the row's width evenly, whatever is drawn. The minimum of 1 avoids a
        // division by zero when there are no columns.
        const int n = std::max(1, columns());
        const QRect r = tableWidget()->rowRect(row);
        // Both edges come from the full width, so rounding leaves no gaps: a width of 100 in 3
        // columns gives edges 0, 33, 66 and 100, and the last column takes the extra pixel.
        const int left = r.left() + r.width() * column / n, right = r.left() + r.width() * (column + 1) / n;
        const QRect local(left, r.top(), std::max(1, right - left), r.height());
        QWidget* canvas = tableWidget()->parentWidget();
        // Accessibility rectangles are in screen coordinates, while rowRect works in those of the
        // canvas.
        return canvas ? QRect(canvas->mapToGlobal(local.topLeft()), local.size()) : local;
    }
    // The interface of a cell or header (row -1), made once and kept while the table lives.
    QAccessibleInterface* cell(int row, int column) const {
        if (column < 0 || column >= columns() || row < -1 || row >= rows()) return nullptr;
        // A position seen for the first time gets an id of 0 from the map, which marks it as not
        // yet registered. Registering hands the new object to Qt, and only the id is kept.
        auto& id = cells_[{row, column}];
        if (!id) id = QAccessible::registerAccessibleInterface(new TableCellAccessible(const_cast<TableAccessible*>(this), row, column));
        return QAccessible::accessibleInterface(id);
    }

    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name) {
            const AccessibleTable* table = tableWidget()->table();
            if (table) return toQt(table->name);
        }
        return QAccessibleWidget::text(t);
    }
    // The header counts as one more row: 3 columns and 4 rows make 15 children.
    int childCount() const override { return columns() * (rows() + 1); }
    QAccessibleInterface* child(int index) const override {
        const int n = columns();
        if (n == 0 || index < 0) return nullptr;
        // Children run row by row with the header first. With 3 columns, index 7 is row 7 / 3 - 1
        // = 1 and column 7 % 3 = 1; indexes 0 to 2 are the headers. An index past the end is
        // refused by cell().
        return cell(index / n - 1, index % n);
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        auto* c = child ? const_cast<QAccessibleInterface*>(child)->tableCellInterface() : nullptr;
        // A cell of another table has valid row and column numbers too, so its owner is compared
        // before they are used.
        if (!c || c->table() != this) return -1;
        // The inverse of child() and to be changed together with it: row 1, column 1 of 3 columns
        // gives (1 + 1) * 3 + 1 = 7.
        return (c->rowIndex() + 1) * columns() + c->columnIndex();
    }
    QAccessibleInterface* childAt(int x, int y) const override {
        // Takes screen coordinates, as cellRect returns them, and starts at -1 so that headers are
        // found as well.
        for (int r = -1; r < rows(); ++r)
            for (int c = 0; c < columns(); ++c)
                if (cellRect(r, c).contains(x, y)) return cell(r, c);
        return nullptr;
    }
    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::TableInterface) return static_cast<QAccessibleTableInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QAccessibleInterface* caption() const override { return nullptr; }
    QAccessibleInterface* summary() const override { return nullptr; }
    // Headers are not data cells: the table interface counts rows from 0, and headers are reached
    // as children or through columnHeaderCells.
    QAccessibleInterface* cellAt(int row, int column) const override { return row < 0 ? nullptr : cell(row, column); }
    int selectedCellCount() const override { return 0; }
    QList<QAccessibleInterface*> selectedCells() const override { return {}; }
    QString columnDescription(int column) const override { return cellText(-1, column); }
    // The first column's text names the row, in line with rowHeaderCells.
    QString rowDescription(int row) const override { return cellText(row, 0); }
    int selectedColumnCount() const override { return 0; }
    int selectedRowCount() const override { return 0; }
    int columnCount() const override { return columns(); }
    int rowCount() const override { return rows(); }
    QList<int> selectedColumns() const override { return {}; }
    QList<int> selectedRows() const override { return {}; }
    bool isColumnSelected(int) const override { return false; }
    bool isRowSelected(int) const override { return false; }
    bool selectRow(int) override { return false; }
    bool selectColumn(int) override { return false; }
    bool unselectRow(int) override { return false; }
    bool unselectColumn(int) override { return false; }
    // Cells read their texts when asked: only interfaces of rows and columns gone are dropped.
    void modelChange(QAccessibleTableModelChangeEvent*) override {
        for (auto it = cells_.begin(); it != cells_.end();) {
            // Headers have row -1 and so pass the row test even in an empty table; they go only
            // when their column does.
            if (it->first.first >= rows() || it->first.second >= columns()) {
                QAccessible::deleteAccessibleInterface(it->second);
                // erase returns the next entry, so the loop must not advance the iterator again
                // here.
                it = cells_.erase(it);
            } else {
                ++it;
            }
        }
    }

private:
    // Keyed by row and column, with row -1 for headers. Mutable because cell() fills it from Qt's
    // const queries.
    mutable std::map<std::pair<int, int>, QAccessible::Id> cells_;
};

bool TableCellAccessible::isValid() const { return table_ && table_->isValid(); }
QAccessibleInterface* TableCellAccessible::parent() const { return table_; }
QAccessibleInterface* TableCellAccessible::table() const { return table_; }
QString TableCellAccessible::text(QAccessible::Text t) const {
    if (t == QAccessible::Name || t == QAccessible::Value) return table_->cellText(row_, column_);
    return {};
}
QRect TableCellAccessible::rect() const { return table_->cellRect(row_, column_); }
QList<QAccessibleInterface*> TableCellAccessible::columnHeaderCells() const {
    // A header has no header above itself.
    if (row_ < 0) return {};
    return {table_->cell(-1, column_)};
}
QList<QAccessibleInterface*> TableCellAccessible::rowHeaderCells() const {
    // The first column serves as the row headers, so its own cells have none.
    if (row_ < 0 || column_ == 0) return {};
    return {table_->cell(row_, 0)};
}

// Qt calls this with a widget's class name and then those of its base classes; null means that
// this factory has nothing for the key, and Qt looks further.
QAccessibleInterface* factory(const QString& key, QObject* object) {
    if (!object || !object->isWidgetType()) return nullptr;
    auto* w = static_cast<QWidget*>(object);
    if (key == QLatin1String("QRadioButton")) return new LayerButtonAccessible(w, QAccessible::RadioButton);
    if (key == QLatin1String("QCheckBox")) return new LayerButtonAccessible(w, QAccessible::CheckBox);
    if (key != QLatin1String("QWidget")) return nullptr;
    if (isGraphicButton(w)) return new GraphicButtonAccessible(w);
    // TableWidget declares no Q_OBJECT, so it arrives under the key QWidget and can be told apart
    // only by dynamic_cast.
    if (auto* t = dynamic_cast<TableWidget*>(w)) return new TableAccessible(t);
    return nullptr;
}

}  // namespace

void installAccessibility() {
    // Stays set when the backend is uninstalled, so installing the backend again does not register
    // the factory twice.
    static bool installed = false;
    if (installed) return;
    installed = true;
    QAccessible::installFactory(factory);
}

// Brings the canvas's table widget in line with the record: made when columns appear, moved and
// announced while they last, and removed when there are none.
void syncAccessibleTable(NativeWindow& nw, const WindowRecord& rec) {
    QWidget* canvas = nw.content;
    if (!canvas) return;
    // Only direct children are searched, so the table of a canvas nested in this one is not
    // mistaken for its own.
    auto* table = canvas->findChild<TableWidget*>(QLatin1String(TABLE_OBJECT), Qt::FindDirectChildrenOnly);
    if (rec.table.columns.empty()) {
        // Deletion waits for the event loop, so code further up the call stack may still be using
        // the widget.
        if (table) table->deleteLater();
        return;
    }
    const bool made = !table;
    if (made) table = new TableWidget(rec.hwnd, canvas);
    QRect area;
    // Starts at -1 to take in the header. The union of all rows becomes the widget's rectangle,
    // and an empty table gives an empty one.
    for (int r = -1; r < int(rec.table.rowRects.size()); ++r) area |= table->rowRect(r);
    table->setGeometry(area);
    if (made) {
        table->lower();  // under the canvas's controls
        // Qt does not show a child by itself when it is added to a parent that is already visible.
        table->show();
    } else if (QAccessible::isActive()) {
        // Sent only for a table that existed before, and only while assistive technology is
        // listening. Qt also passes the event to modelChange, which drops the cells that are gone.
        QAccessibleTableModelChangeEvent event(table, QAccessibleTableModelChangeEvent::DataChanged);
        event.setFirstRow(0);
        // Keeps the last row at 0 instead of -1 when the table has no rows.
        event.setLastRow(std::max(0, int(rec.table.rows.size()) - 1));
        event.setFirstColumn(0);
        event.setLastColumn(std::max(0, int(rec.table.columns.size()) - 1));
        QAccessible::updateAccessibility(&event);
    }
}

}  // namespace vrl::qt
