#pragma once

#include <QList>
#include <QPointer>
#include <QScrollArea>
#include <QString>
#include <QWidget>

class QGridLayout;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QVBoxLayout;

namespace quillon {

// A scroll area as large as its content wants to be, so a dialog is only as
// tall as its rows, grows when rows appear, and scrolls when the window is
// smaller than that.
class FittingScrollArea : public QScrollArea {
    Q_OBJECT
public:
    using QScrollArea::QScrollArea;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // Scrolls so that the shown ones of `widgets` are in view, the first
    // one above all, now and again whenever the area or its content is laid
    // out anew, until they are hidden or others are given.
    void keepInView(const QList<QWidget*>& widgets);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void refit();
    void ensureKeptInView();

    QList<QPointer<QWidget>> _kept;
};

// The card of a settings dialog: a title (with room for a control at its
// right end), a scrollable body and a row of buttons at the bottom right,
// drawn as a rounded panel in the theme's surface colour. Rows of a label and
// a control go into a two-column grid so the controls line up. Event loop
// thread only.
class SettingsCard : public QWidget {
    Q_OBJECT
public:
    explicit SettingsCard(const QString& title, QWidget* parent = nullptr);

    QLabel* titleLabel() const { return _title; }
    QSize sizeHint() const override;
    // Puts `widget` at the right end of the title row.
    void setTitleWidget(QWidget* widget);
    // The body's column, for content that is not a plain row.
    QVBoxLayout* body() const { return _body; }
    // Adds a row: `label` on the left, `control` beside it. The label names
    // the control for screen readers; a tooltip covers the whole row.
    QLabel* addRow(const QString& label, QWidget* control, const QString& tooltip = QString());
    QPushButton* addButton(const QString& text);
    // Shows `label` in the theme's error text colour, in either theme.
    static void markAsError(QLabel* label);
    // Gives the drop-downs of the rows one width, the widest one's.
    void evenOutChoiceWidths();
    // Keeps the shown ones of `widgets` (say, field messages) in the visible
    // part of the body, the first one above all.
    void keepInView(const QList<QWidget*>& widgets);

    // Closes the in-window dialog this card is shown in, if any.
    void closeDialog();
    // Takes on the theme of the frame it is shown in; the dialogs call it
    // again when the theme changes while they are open.
    void applyTheme();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    bool _themed = false;
    bool _dark = false;

    QLabel* _title;
    QHBoxLayout* _titleRow;
    QVBoxLayout* _body;
    QGridLayout* _grid = nullptr;
    QHBoxLayout* _buttons;
    FittingScrollArea* _scroll;
};

}  // namespace quillon
