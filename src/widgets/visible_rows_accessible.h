#pragma once

#include <QAccessibleWidget>
#include <QHash>
#include <QRect>
#include <QString>

class QAbstractScrollArea;

namespace quillon {

// A view that paints its own rows tells assistive technology what is on
// screen through this: the rows in view, top to bottom. Implemented by the
// scroll area itself. GUI thread.
class VisibleRowsSource {
public:
    virtual ~VisibleRowsSource() = default;
    virtual int accessibleRowCount() const = 0;
    // Text of row `row`; a huge entry may be cut, never built whole.
    virtual QString accessibleRowText(int row) const = 0;
    // Where the row is, in the viewport's coordinates.
    virtual QRect accessibleRowRect(int row) const = 0;
};

// Most characters of one row handed to assistive technology.
inline constexpr qsizetype kAccessibleRowTextLimit = 4096;

// Presents a VisibleRowsSource scroll area as a list whose items are the rows
// in view, so a screen reader can read received lines that are only painted.
// Items are made on demand, live (an item's text is read when asked), and
// deleted with the list. Created by the accessibility factory installed
// through installVisibleRowsAccessibility(). GUI thread.
class VisibleRowsAccessible : public QAccessibleWidget {
public:
    VisibleRowsAccessible(QAbstractScrollArea* view, VisibleRowsSource* source,
                          QAccessible::Role role);
    ~VisibleRowsAccessible() override;

    int childCount() const override;
    QAccessibleInterface* child(int index) const override;
    int indexOfChild(const QAccessibleInterface* child) const override;
    QAccessibleInterface* childAt(int x, int y) const override;

    int rowCount() const;
    QString rowText(int row) const;
    // In screen coordinates.
    QRect rowRect(int row) const;

private:
    QAbstractScrollArea* view() const;

    VisibleRowsSource* _source;
    mutable QHash<int, QAccessible::Id> _items;
};

// Registers the factory that gives every VisibleRowsSource scroll area its
// list interface. Idempotent; called by each such view on construction.
void installVisibleRowsAccessibility();

}  // namespace quillon
