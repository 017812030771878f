#pragma once

#include <QComboBox>
#include <QList>
#include <QString>
#include <QVariant>

namespace quillon {

// A drop-down of fixed choices, each a label and a value. A value that is
// not among the choices (say a hand-edited setting) is shown as one extra
// entry in its numeric place rather than as an empty box, and goes away once
// a listed value is shown. `chosen` fires only for the user's own choices.
// GUI thread only.
class ChoiceBox : public QComboBox {
    Q_OBJECT
public:
    struct Choice {
        QString label;
        QVariant value;
    };

    explicit ChoiceBox(QWidget* parent = nullptr);

    void setChoices(const QList<Choice>& choices);
    // Selects `value`; when it is not a choice, `label` names the extra entry.
    void showValue(const QVariant& value, const QString& label);

signals:
    void chosen(const QVariant& value);

private:
    void dropExtraEntry();

    int _extraIndex = -1;
};

}  // namespace quillon
