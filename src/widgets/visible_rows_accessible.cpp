/*
 * Lets assistive technology read a scroll area that paints its own rows. Qt asks the installed
 * factory for an interface to the view, the list interface forwards questions to the view's
 * VisibleRowsSource, and child() hands out one item per row index. An item holds only the list and
 * its index, so text, position and validity are fetched from the source at the moment of asking.
 * The items stay registered with Qt until the list's destructor removes them.
 */
#include "widgets/visible_rows_accessible.h"

#include <QAbstractScrollArea>

namespace quillon {

namespace {

// One row in view: its index among the rows on screen, read live from the list.
class RowAccessible : public QAccessibleInterface {
public:
    RowAccessible(const VisibleRowsAccessible* list, int row) : _list(list), _row(row) {}

    // Items can outlive the rows they stood for: with 5 rows left, a kept item of index 7 is
    // invalid, and it becomes valid again once the list has 8 rows.
    bool isValid() const override { return _list->isValid() && _row < _list->rowCount(); }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return _list->window(); }
    QAccessibleInterface* focusChild() const override { return nullptr; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessibleInterface* parent() const override {
        return const_cast<VisibleRowsAccessible*>(_list);
    }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QString text(QAccessible::Text t) const override {
        return t == QAccessible::Name && isValid() ? _list->rowText(_row) : QString();
    }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override { return isValid() ? _list->rowRect(_row) : QRect(); }
    QAccessible::Role role() const override { return QAccessible::ListItem; }
    QAccessible::State state() const override {
        QAccessible::State s;
        s.readOnly = true;
        s.invisible = !isValid() || _list->state().invisible;
        return s;
    }

    int row() const { return _row; }

private:
    const VisibleRowsAccessible* _list;
    int _row;
};

QAccessibleInterface* visibleRowsFactory(const QString&, QObject* object) {
    auto* view = qobject_cast<QAbstractScrollArea*>(object);
    // VisibleRowsSource is no QObject, so dynamic_cast has to find it; a null result from the
    // factory lets Qt try its others.
    auto* source = dynamic_cast<VisibleRowsSource*>(object);
    if (!view || !source) {
        return nullptr;
    }
    return new VisibleRowsAccessible(view, source, QAccessible::List);
}

}  // namespace

VisibleRowsAccessible::VisibleRowsAccessible(QAbstractScrollArea* view, VisibleRowsSource* source,
                                             QAccessible::Role role)
    : QAccessibleWidget(view, role), _source(source) {}

VisibleRowsAccessible::~VisibleRowsAccessible() {
    // Qt's registry owns the items, so they are deleted through their ids, not with delete.
    for (const QAccessible::Id id : std::as_const(_items)) {
        QAccessible::deleteAccessibleInterface(id);
    }
}

QAbstractScrollArea* VisibleRowsAccessible::view() const {
    return static_cast<QAbstractScrollArea*>(widget());
}

int VisibleRowsAccessible::rowCount() const {
    return isValid() ? _source->accessibleRowCount() : 0;
}

QString VisibleRowsAccessible::rowText(int row) const {
    return _source->accessibleRowText(row);
}

QRect VisibleRowsAccessible::rowRect(int row) const {
    // Clipped before the shift: a row at y -5, 20 high, in a viewport at screen y 200 is reported
    // at 200, 15 high.
    const QRect r = _source->accessibleRowRect(row) & view()->viewport()->rect();
    return r.translated(view()->viewport()->mapToGlobal(QPoint(0, 0)));
}

int VisibleRowsAccessible::childCount() const {
    return rowCount();
}

QAccessibleInterface* VisibleRowsAccessible::child(int index) const {
    if (index < 0 || index >= rowCount()) {
        return nullptr;
    }
    // One item per index is kept, so asking twice for a row gives the same interface.
    auto it = _items.constFind(index);
    if (it == _items.constEnd()) {
        it = _items.insert(
            index, QAccessible::registerAccessibleInterface(new RowAccessible(this, index)));
    }
    return QAccessible::accessibleInterface(*it);
}

int VisibleRowsAccessible::indexOfChild(const QAccessibleInterface* child) const {
    // These tests come before the static_cast, which is valid only for a RowAccessible of this
    // list.
    if (!child || child->role() != QAccessible::ListItem || child->parent() != this) {
        return -1;
    }
    const int row = static_cast<const RowAccessible*>(child)->row();
    return row < rowCount() ? row : -1;
}

QAccessibleInterface* VisibleRowsAccessible::childAt(int x, int y) const {
    const int count = rowCount();
    for (int row = 0; row < count; ++row) {
        if (rowRect(row).contains(x, y)) {
            return child(row);
        }
    }
    return nullptr;
}

void installVisibleRowsAccessibility() {
    static const bool installed = [] {
        QAccessible::installFactory(visibleRowsFactory);
        return true;
    }();
    Q_UNUSED(installed);
}

}  // namespace quillon
