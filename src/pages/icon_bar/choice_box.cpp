/*
 * Keeps a list of fixed choices plus at most one extra entry, whose position is held in
 * `_extraIndex`. showValue() selects a listed value or puts the extra entry in place, and any
 * insertion or removal must keep that index right. Programmatic changes stay silent, as `chosen`
 * is driven by QComboBox::activated, which fires on user action.
 */
#include "pages/icon_bar/choice_box.h"

#include <QSignalBlocker>

namespace quillon {

ChoiceBox::ChoiceBox(QWidget* parent) : QComboBox(parent) {
    setSizeAdjustPolicy(QComboBox::AdjustToContents);
    setFocusPolicy(Qt::StrongFocus);
    connect(this, &QComboBox::activated, this, [this](int index) {
        if (index >= 0) {
            emit chosen(itemData(index));
        }
    });
}

void ChoiceBox::setChoices(const QList<Choice>& choices) {
    const QSignalBlocker block(this);
    clear();
    // clear() has removed the extra entry too, so its old index must not survive.
    _extraIndex = -1;
    for (const Choice& choice : choices) {
        addItem(choice.label, choice.value);
    }
}

void ChoiceBox::dropExtraEntry() {
    if (_extraIndex >= 0) {
        removeItem(_extraIndex);
        _extraIndex = -1;
    }
}

void ChoiceBox::showValue(const QVariant& value, const QString& label) {
    const QSignalBlocker block(this);
    int index = -1;
    for (int i = 0; i < count(); ++i) {
        if (i != _extraIndex && itemData(i) == value) {
            index = i;
            break;
        }
    }
    if (index >= 0) {
        dropExtraEntry();
        // Looked up again because dropping an extra entry before it moves the value down by one.
        setCurrentIndex(findData(value));
        return;
    }
    if (_extraIndex >= 0 && itemData(_extraIndex) == value) {
        setCurrentIndex(_extraIndex);
        return;
    }
    dropExtraEntry();
    // In numeric order among the listed values, else at the end.
    int at = count();
    bool numeric = false;
    const double number = value.toDouble(&numeric);
    if (numeric) {
        for (int i = 0; i < count(); ++i) {
            bool ok = false;
            const double listed = itemData(i).toDouble(&ok);
            // With 0, 10, 50, 100 listed, 75 goes in front of 100, at index 3.
            if (ok && listed > number) {
                at = i;
                break;
            }
        }
    }
    insertItem(at, label, value);
    _extraIndex = at;
    setCurrentIndex(at);
}

}  // namespace quillon
