/*
 * Talks AT-SPI over D-Bus to read and operate the widgets of another program. Queries go through
 * call(), which blocks for one reply, and firstResult(), which turns a failed or empty reply into
 * an invalid QVariant; the conversions that follow make that an empty string, list or rectangle,
 * or false. Nothing is cached, so a tree search costs several round trips per object. A search
 * usually begins at application(), which finds the program by its process id, and goes down from
 * there with find().
 */
#include "support/accessible_tree.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QUuid>

namespace quillon::test {

namespace {

const QString kAccessible = QStringLiteral("org.a11y.atspi.Accessible");
const QString kRootPath = QStringLiteral("/org/a11y/atspi/accessible/root");
constexpr int kCallTimeoutMs = 5000;

// AT-SPI state bits (atspi-constants.h).
constexpr int kStateChecked = 4;
constexpr int kStateEnabled = 8;
constexpr int kStateFocused = 12;
constexpr int kStateSelected = 23;
constexpr int kStateShowing = 25;

}  // namespace

// Only the connection's name is kept; later calls look the connection up by it. The unique part
// lets several clients exist in one process. A failed connect is not reported here, so ask
// isConnected() before relying on answers.
AccessibleClient::AccessibleClient(const QString& busAddress)
    : _connection(QStringLiteral("a11y-client-") + QUuid::createUuid().toString(QUuid::Id128)) {
    QDBusConnection::connectToBus(busAddress, _connection);
}

AccessibleClient::~AccessibleClient() {
    QDBusConnection::disconnectFromBus(_connection);
}

bool AccessibleClient::isConnected() const {
    return QDBusConnection(_connection).isConnected();
}

namespace {

// Waits up to 5 seconds without running the event loop, so the object must not belong to the
// calling thread: it could not answer. A timeout comes back as an error message, not as an
// exception.
QDBusMessage call(const QString& connection, const AccessibleRef& ref, const QString& interface,
                  const QString& method, const QVariantList& args = {}) {
    QDBusMessage message = QDBusMessage::createMethodCall(ref.service, ref.path, interface, method);
    message.setArguments(args);
    return QDBusConnection(connection).call(message, QDBus::Block, kCallTimeoutMs);
}

// Callers need no error check of their own, but they cannot tell a failed call from a value that
// is really empty or false.
QVariant firstResult(const QDBusMessage& reply) {
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        return {};
    }
    return reply.arguments().constFirst();
}

}  // namespace

// The children of the registry's root are the running applications. A reference holds only a bus
// name, so the bus daemon itself is asked which process owns that name.
AccessibleRef AccessibleClient::application(qint64 pid) {
    const AccessibleRef registry{QStringLiteral("org.a11y.atspi.Registry"), kRootPath};
    for (const AccessibleRef& app : children(registry)) {
        const QDBusMessage reply =
            QDBusConnection(_connection)
                .call(QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
                                                     QStringLiteral("/org/freedesktop/DBus"),
                                                     QStringLiteral("org.freedesktop.DBus"),
                                                     QStringLiteral("GetConnectionUnixProcessID"))
                          << app.service,
                      QDBus::Block, kCallTimeoutMs);
        // A failed reply converts to 0, so without the second test a pid of 0 would match an
        // application that has just gone.
        if (firstResult(reply).toLongLong() == pid && pid > 0) {
            return app;
        }
    }
    return {};
}

// The name is a property, and Get wraps its value in a variant, which has to be opened before
// toString(). After a failed call the cast gives an empty variant and so an empty name.
QString AccessibleClient::name(const AccessibleRef& ref) {
    const QVariant value =
        firstResult(call(_connection, ref, QStringLiteral("org.freedesktop.DBus.Properties"),
                         QStringLiteral("Get"), {kAccessible, "Name"}));
    return qvariant_cast<QDBusVariant>(value).variant().toString();
}

QString AccessibleClient::roleName(const AccessibleRef& ref) {
    return firstResult(call(_connection, ref, kAccessible, QStringLiteral("GetRoleName")))
        .toString();
}

// The reply is an array of (bus name, object path) structures. Qt has no registered type for it
// and hands over the raw QDBusArgument, which must be read in exactly the order it was sent.
QList<AccessibleRef> AccessibleClient::children(const AccessibleRef& ref) {
    QList<AccessibleRef> out;
    const QVariant value = firstResult(call(_connection, ref, kAccessible, "GetChildren"));
    if (!value.canConvert<QDBusArgument>()) {
        return out;
    }
    const QDBusArgument arg = value.value<QDBusArgument>();
    arg.beginArray();
    while (!arg.atEnd()) {
        QString service;
        QDBusObjectPath path;
        // Each begin needs its end, otherwise the next element is read from the wrong level.
        arg.beginStructure();
        arg >> service >> path;
        arg.endStructure();
        out.append({service, path.path()});
    }
    arg.endArray();
    return out;
}

QString AccessibleClient::text(const AccessibleRef& ref) {
    // -1: to the end.
    return firstResult(call(_connection, ref, QStringLiteral("org.a11y.atspi.Text"),
                            QStringLiteral("GetText"), {0, -1}))
        .toString();
}

// The argument is a quint32 because the method expects an unsigned integer; a plain 0 would be
// sent as a signed one. No usable reply gives a null rectangle.
QRect AccessibleClient::extents(const AccessibleRef& ref) {
    // Coordinate type 0: the screen.
    const QVariant value =
        firstResult(call(_connection, ref, QStringLiteral("org.a11y.atspi.Component"),
                         QStringLiteral("GetExtents"), {quint32(0)}));
    if (!value.canConvert<QDBusArgument>()) {
        return {};
    }
    const QDBusArgument arg = value.value<QDBusArgument>();
    int x = 0, y = 0, w = 0, h = 0;
    arg.beginStructure();
    arg >> x >> y >> w >> h;
    arg.endStructure();
    return QRect(x, y, w, h);
}

namespace {

// The state set arrives as a list of 32-bit words, lowest bits first. Bit 25 is in word 25 / 32 =
// 0 at position 25, while a bit 40 would be in word 1 at position 8. A list too short for the bit,
// as after a failed call, means the state is not set.
bool hasState(const QVariant& value, int bit) {
    QList<quint32> words;
    if (value.canConvert<QDBusArgument>()) {
        value.value<QDBusArgument>() >> words;
    } else {
        for (const QVariant& word : value.toList()) {
            words.append(word.toUInt());
        }
    }
    const qsizetype word = bit / 32;
    return word < words.size() && (words[word] >> (bit % 32)) & 1u;
}

}  // namespace

// False also when the object does not answer, as for the other state queries below; a test that
// expects false should make sure the object still exists.
bool AccessibleClient::isShowing(const AccessibleRef& ref) {
    return hasState(firstResult(call(_connection, ref, kAccessible, "GetState")), kStateShowing);
}

bool AccessibleClient::isEnabled(const AccessibleRef& ref) {
    return hasState(firstResult(call(_connection, ref, kAccessible, "GetState")), kStateEnabled);
}

bool AccessibleClient::isChecked(const AccessibleRef& ref) {
    return hasState(firstResult(call(_connection, ref, kAccessible, "GetState")), kStateChecked);
}

bool AccessibleClient::isSelected(const AccessibleRef& ref) {
    return hasState(firstResult(call(_connection, ref, kAccessible, "GetState")), kStateSelected);
}

bool AccessibleClient::isFocused(const AccessibleRef& ref) {
    return hasState(firstResult(call(_connection, ref, kAccessible, "GetState")), kStateFocused);
}

// Asks for the count first, then for each name by index. A name that cannot be fetched is added as
// an empty string, so positions in the list stay equal to the program's action indexes, which
// doAction() relies on.
QStringList AccessibleClient::actions(const AccessibleRef& ref) {
    const QString action = QStringLiteral("org.a11y.atspi.Action");
    QStringList names;
    const int count =
        qvariant_cast<QDBusVariant>(
            firstResult(call(_connection, ref, QStringLiteral("org.freedesktop.DBus.Properties"),
                             QStringLiteral("Get"), {action, "NActions"})))
            .variant()
            .toInt();
    for (int i = 0; i < count; ++i) {
        names << firstResult(call(_connection, ref, action, QStringLiteral("GetName"), {i}))
                     .toString();
    }
    return names;
}

bool AccessibleClient::doAction(const AccessibleRef& ref, const QString& wanted) {
    // The protocol runs actions by index, so the name is looked up in a fresh list each time; -1
    // means there is no such action.
    const int index = int(actions(ref).indexOf(wanted));
    if (index < 0) {
        return false;
    }
    return firstResult(call(_connection, ref, QStringLiteral("org.a11y.atspi.Action"),
                            QStringLiteral("DoAction"), {index}))
        .toBool();
}

bool AccessibleClient::grabFocus(const AccessibleRef& ref) {
    return firstResult(call(_connection, ref, QStringLiteral("org.a11y.atspi.Component"),
                            QStringLiteral("GrabFocus")))
        .toBool();
}

// Checks an object before its children and stops at the first match, so later siblings are not
// asked at all. `match` also sees objects that did not answer, with an empty role and name.
AccessibleRef AccessibleClient::find(
    const AccessibleRef& root, const std::function<bool(const QString&, const QString&)>& match) {
    if (root.isNull()) {
        return {};
    }
    if (match(roleName(root), name(root))) {
        return root;
    }
    for (const AccessibleRef& child : children(root)) {
        if (AccessibleRef found = find(child, match); !found.isNull()) {
            return found;
        }
    }
    return {};
}

AccessibleRef AccessibleClient::find(const AccessibleRef& root, const QString& role,
                                     const QString& wanted) {
    // Both strings must be equal in full, including case. Capturing by reference is fine because
    // the search ends before this call returns.
    return find(root, [&](const QString& r, const QString& n) { return r == role && n == wanted; });
}

// Has one entry per child, empty for a child without a name, so indexes agree with those of
// children() as long as the tree does not change.
QStringList AccessibleClient::childNames(const AccessibleRef& ref) {
    QStringList names;
    for (const AccessibleRef& child : children(ref)) {
        names.append(name(child));
    }
    return names;
}

}  // namespace quillon::test
