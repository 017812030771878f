#pragma once

#include <QMetaMethod>
#include <QObject>

#include <memory>
#include <utility>

namespace quillon {

// Base of every state holder in the registry: watchers connect to changed()
// and are called on every notifyListeners(), whether or not anything changed.
// Lives on the GUI thread.
class Notifier : public QObject {
    Q_OBJECT
public:
    explicit Notifier(QObject* parent = nullptr) : QObject(parent) {}

    // Holders on the receive path notify per line; with nobody watching that
    // must cost next to nothing, so the signal is only raised while connected.
    void notifyListeners() {
        if (_watchers > 0) {
            emit changed();
        }
    }

signals:
    void changed();

protected:
    void connectNotify(const QMetaMethod& signal) override {
        if (signal == QMetaMethod::fromSignal(&Notifier::changed)) {
            ++_watchers;
        }
    }
    void disconnectNotify(const QMetaMethod& signal) override {
        // An invalid method means "everything"; keep counting high then, which
        // only costs an emission nobody receives.
        if (signal == QMetaMethod::fromSignal(&Notifier::changed) && _watchers > 0) {
            --_watchers;
        }
    }

private:
    int _watchers = 0;
};

// A holder of one current value, compared by identity: replacing it with the
// object it already holds does not notify, any other object does.
template <class T>
class ValueNotifier : public Notifier {
public:
    explicit ValueNotifier(std::shared_ptr<T> initial = std::make_shared<T>())
        : _value(std::move(initial)) {}

    const std::shared_ptr<T>& value() const { return _value; }
    T& state() const { return *_value; }

    void setValue(std::shared_ptr<T> next) {
        if (next == _value) {
            return;
        }
        _value = std::move(next);
        notifyListeners();
    }

private:
    std::shared_ptr<T> _value;
};

// A value cell: any code may replace the value; watchers are called on every
// replacement.
template <class T>
class ValueCell : public Notifier {
public:
    explicit ValueCell(T initial = T{}) : _value(std::move(initial)) {}

    const T& value() const { return _value; }
    void setValue(T next) {
        _value = std::move(next);
        notifyListeners();
    }

private:
    T _value;
};

}  // namespace quillon
