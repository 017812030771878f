#pragma once

#include <QIcon>
#include <QWidget>

class QLineEdit;
class QToolButton;

namespace quillon {

class Registry;
class ResponseDataNotifier;

// The filter field above the response window: a magnifier, the field with
// the hint "Filter", and the three-dots button that opens the filter options.
// Every edit writes the response filter; while the text differs from the
// pattern in force (it did not compile), or the pattern gave up on some line
// (too much backtracking; such lines stay hidden), the underline is in the
// error colour. GUI thread.
class ResponseFilter : public QWidget {
    Q_OBJECT
public:
    explicit ResponseFilter(Registry& registry, QWidget* parent = nullptr);

    QLineEdit* field() const { return _field; }
    QToolButton* optionsButton() const { return _options; }
    // The text typed last did not compile, or its matches gave up on some
    // line: the underline shows the error colour.
    bool showsError() const { return _error; }

    QSize sizeHint() const override { return QSize(240, 30); }
    QSize minimumSizeHint() const override { return QSize(80, 30); }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void applyTheme();
    void updateError();
    void openOptions();

    Registry& _registry;
    ResponseDataNotifier* _data;
    QLineEdit* _field;
    QToolButton* _options;
    QIcon _magnifier;
    bool _error = false;
};

}  // namespace quillon
