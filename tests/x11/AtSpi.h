#pragma once

#include "XSession.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

// The accessibility bus of a desktop session, and what a screen reader reads on it: a private D-Bus session
// bus (dbus-daemon), at-spi2-core's bus launcher on it, and the program started with its accessibility
// bridge always on. The tree is read by atspi_tree.py through python3-pyatspi, as JSON objects with
// "role", "name", "description", "states", "actions", "value", "text" and "children", and the events it
// sends are heard by the same script.
class AtSpi {
public:
    explicit AtSpi(XSession& session);
    ~AtSpi();
    AtSpi(const AtSpi&) = delete;
    AtSpi& operator=(const AtSpi&) = delete;

    // The programs the bus needs, each with its Debian package; empty when all are there.
    static QString missingTools();

    struct Started {
        bool ok = false;
        // Why not: a missing tool fails the test, a bus that does not come up skips it.
        bool busUnavailable = false;
        QString message;
    };
    // Starts the buses and gives every program the session starts from now on the bus and the bridge.
    Started start();

    // The application's tree (its "tree" member), or nothing when the application is not on the bus
    // (yet); the error of a failed read goes to error.
    std::optional<QJsonObject> tree(QString* error = nullptr);
    // Does the named action of the first object with that role and name; false when there is none.
    bool act(const QString& role, const QString& name, const QString& action, QString* error = nullptr);

    // Starts listening for the named events of the program (e.g. "object:state-changed:focused"); false, with
    // the error, when the listener did not come up.
    bool listen(const QStringList& events, QString* error = nullptr);
    // The events heard since, in order: "type", "role", "name" and "detail1" each.
    QList<QJsonObject> heard();

    // Every object of a tree, depth first, that the predicate takes.
    static QList<QJsonObject> findAll(const QJsonObject& tree,
                                      const std::function<bool(const QJsonObject&)>& take);
    // The first object with that role and name.
    static std::optional<QJsonObject> find(const QJsonObject& tree, const QString& role, const QString& name);
    static bool hasState(const QJsonObject& object, const QString& state);
    static QStringList strings(const QJsonValue& array);
    // One line per object, indented by depth: role, name, actions, value, states (for failure messages).
    static QString outline(const QJsonObject& tree, int depth = 0);

    // Waits until the tree holds an object the predicate takes and returns it; the last tree read, for a
    // failure's message, goes to last.
    std::optional<QJsonObject> waitFor(const std::function<bool(const QJsonObject&)>& take, int timeoutMs,
                                       QJsonObject* last = nullptr);

    // The name the program has on the bus.
    static QString applicationName() { return QStringLiteral("Vexil"); }

private:
    // Runs the tree script; its JSON answer, or nothing with the error.
    std::optional<QJsonObject> run(const QStringList& arguments, QString* error, int* exitCode = nullptr);

    XSession& m_session;
    QString m_busAddress;
    std::unique_ptr<QProcess> m_sessionBus;
    std::unique_ptr<QProcess> m_launcher;
    std::unique_ptr<QProcess> m_listener;
    QList<QJsonObject> m_heard;
};
