#pragma once

#include <QList>
#include <QRect>
#include <QString>
#include <QStringList>

#include <functional>

namespace quillon::test {

// One object another program published on the accessibility bus.
struct AccessibleRef {
    QString service;
    QString path;
    bool isNull() const { return service.isEmpty(); }
};

// Reads a program's widgets from the accessibility bus the way a screen
// reader does: names, roles, states, places on the screen. Every call asks
// the program anew; a call it does not answer in time gives an empty result.
// Test thread.
class AccessibleClient {
public:
    explicit AccessibleClient(const QString& busAddress);
    ~AccessibleClient();
    AccessibleClient(const AccessibleClient&) = delete;
    AccessibleClient& operator=(const AccessibleClient&) = delete;

    bool isConnected() const;
    // The application the process `pid` published, or a null reference.
    AccessibleRef application(qint64 pid);

    QString name(const AccessibleRef& ref);
    // "push button", "label", "list item", ...
    QString roleName(const AccessibleRef& ref);
    QList<AccessibleRef> children(const AccessibleRef& ref);
    // The whole text of a text field.
    QString text(const AccessibleRef& ref);
    // Screen coordinates.
    QRect extents(const AccessibleRef& ref);
    bool isShowing(const AccessibleRef& ref);
    bool isEnabled(const AccessibleRef& ref);
    bool isChecked(const AccessibleRef& ref);
    bool isSelected(const AccessibleRef& ref);
    bool isFocused(const AccessibleRef& ref);

    // The names of the object's actions ("Press", "Toggle", "SetFocus", ...).
    QStringList actions(const AccessibleRef& ref);
    // Does the action of that name, as a screen reader does; false when the
    // object has none such or does not answer.
    bool doAction(const AccessibleRef& ref, const QString& action);
    // Asks the program to give the object the keyboard focus.
    bool grabFocus(const AccessibleRef& ref);

    // Depth first: the first object under `root` (itself included) for which
    // `match(role name, name)` holds, or a null reference.
    AccessibleRef find(const AccessibleRef& root,
                       const std::function<bool(const QString&, const QString&)>& match);
    // The first object with this role name and name.
    AccessibleRef find(const AccessibleRef& root, const QString& role, const QString& name);
    // Names of the children, in order.
    QStringList childNames(const AccessibleRef& ref);

private:
    QString _connection;
};

}  // namespace quillon::test
