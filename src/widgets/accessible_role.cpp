/*
 * Supplies the accessible interfaces for widgets that Qt would describe wrongly or press too
 * early. The public functions note roles, selection and press behaviour as dynamic properties on
 * the widget; roleFactory, installed once, reads them when Qt asks for an interface and picks
 * RoleAccessible or DeferredPressAccessible, or leaves the widget to Qt. Selection and
 * pressability are read again at each query, so they can change after the interface exists, while
 * the role is fixed when it is made.
 */
#include "widgets/accessible_role.h"

#include <QAbstractButton>
#include <QAccessibleWidget>
#include <QVariant>
#include <QWidget>

namespace quillon {

namespace {

const char* const kRoleProperty = "quillonAccessibleRole";
const char* const kSelectedProperty = "quillonAccessibleSelected";
const char* const kPressableProperty = "quillonAccessiblePressable";
const char* const kDeferredPressProperty = "quillonAccessibleDeferredPress";

class RoleAccessible : public QAccessibleWidget {
public:
    RoleAccessible(QWidget* widget, QAccessible::Role role) : QAccessibleWidget(widget, role) {}

    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        const QVariant selected = widget()->property(kSelectedProperty);
        // An unset property is invalid, so only widgets given a selected value, true or false, are
        // reported as selectable.
        if (selected.isValid()) {
            s.selectable = true;
            s.selected = selected.toBool();
        }
        return s;
    }

    QStringList actionNames() const override {
        QStringList names = QAccessibleWidget::actionNames();
        if (pressable() && widget()->isEnabled()) {
            names.prepend(pressAction());
        }
        return names;
    }

    void doAction(const QString& name) override {
        if (name == pressAction() && pressable()) {
            if (widget()->isEnabled()) {
                // Queued: the caller gets its answer before whatever the press
                // opens, as with Qt's own buttons.
                QMetaObject::invokeMethod(widget(), "activate", Qt::QueuedConnection);
            }
            return;
        }
        QAccessibleWidget::doAction(name);
    }

private:
    bool pressable() const { return widget()->property(kPressableProperty).toBool(); }
};

// A button whose press or toggle waits for the event loop.
class DeferredPressAccessible : public QAccessibleWidget {
public:
    explicit DeferredPressAccessible(QWidget* widget)
        : QAccessibleWidget(widget, QAccessible::Button) {}

    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.pressed = button()->isDown();
        if (button()->isCheckable()) {
            s.checkable = true;
            s.checked = button()->isChecked();
        }
        return s;
    }

    QStringList actionNames() const override {
        QStringList names = QAccessibleWidget::actionNames();
        if (widget()->isEnabled()) {
            names.prepend(button()->isCheckable() ? toggleAction() : pressAction());
        }
        return names;
    }

    void doAction(const QString& name) override {
        // Press is accepted for a checkable button too, although only Toggle is offered, and both
        // end in the same click.
        if (name == pressAction() || (name == toggleAction() && button()->isCheckable())) {
            if (widget()->isEnabled()) {
                // A click, so a checkable button sends clicked() as well as toggled().
                QMetaObject::invokeMethod(widget(), "click", Qt::QueuedConnection);
            }
            return;
        }
        QAccessibleWidget::doAction(name);
    }

private:
    // The cast relies on the deferred-press property being set by deferAccessiblePress, which
    // takes a QAbstractButton.
    QAbstractButton* button() const { return static_cast<QAbstractButton*>(widget()); }
};

QAccessibleInterface* roleFactory(const QString&, QObject* object) {
    if (!object || !object->isWidgetType()) {
        return nullptr;
    }
    // Checked before the role, so a button with both properties gets the deferred press and the
    // plain Button role.
    if (object->property(kDeferredPressProperty).toBool()) {
        return new DeferredPressAccessible(static_cast<QWidget*>(object));
    }
    const QVariant role = object->property(kRoleProperty);
    // A null result lets Qt go on to its other factories and its own interface for the widget.
    if (!role.isValid()) {
        return nullptr;
    }
    return new RoleAccessible(static_cast<QWidget*>(object), QAccessible::Role(role.toInt()));
}

void installRoleFactory() {
    // The static initialiser runs once, so repeated calls do not register the factory again.
    static const bool installed = [] {
        QAccessible::installFactory(roleFactory);
        return true;
    }();
    Q_UNUSED(installed);
}

}  // namespace

void setAccessibleRole(QWidget* widget, QAccessible::Role role) {
    installRoleFactory();
    widget->setProperty(kRoleProperty, int(role));
}

void deferAccessiblePress(QAbstractButton* button) {
    installRoleFactory();
    button->setProperty(kDeferredPressProperty, true);
    // Naming a widget already made and cached Qt's own interface for it, which
    // would press or toggle inside the bus call; the next query makes ours.
    QAccessibleInterface* made = QAccessible::queryAccessibleInterface(button);
    // The cached interface would otherwise go on being returned for this button; deleting it by
    // its id drops it from the cache.
    if (made && !dynamic_cast<DeferredPressAccessible*>(made)) {
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
    }
}

void setAccessibleSelected(QWidget* widget, bool selected) {
    const QVariant before = widget->property(kSelectedProperty);
    widget->setProperty(kSelectedProperty, selected);
    // The first call announces even false, because it makes the widget selectable; repeating a
    // value stays silent.
    if (!before.isValid() || before.toBool() != selected) {
        QAccessible::State changed;
        changed.selected = true;
        QAccessibleStateChangeEvent event(widget, changed);
        QAccessible::updateAccessibility(&event);
    }
}

void setAccessiblePressable(QWidget* widget) {
    // The press is invoked by name at run time, so a missing slot would only show up then; the
    // assertion catches it earlier in debug builds.
    Q_ASSERT(widget->metaObject()->indexOfMethod("activate()") >= 0);
    // Only RoleAccessible reads this, so the widget also needs setAccessibleRole.
    widget->setProperty(kPressableProperty, true);
}

}  // namespace quillon
