// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDBusAbstractAdaptor>
#include <QDBusContext>
#include <QJsonObject>
#include <QVariantMap>

class GLWidget;
class MainWindow;
class PowerDataPacket;

// The window's offer on the session bus: the unit's status, the output
// switch, and runs started and stopped as the panel does, with signals when a
// run starts and when it finishes. Scripts and the command line reach a unit
// the window holds through it.
class DBusService : public QObject, protected QDBusContext
{
    Q_OBJECT
public:
    static constexpr char kServiceName[] = "io.quenlor.Ampora";
    static constexpr char kObjectPath[] = "/io/quenlor/Ampora";
    static constexpr char kInterface[] = "io.quenlor.Ampora1";

    explicit DBusService(MainWindow* window);
    // Registers on the session bus; false with the reason when it cannot.
    bool registerOn(QDBusConnection bus, QString* error);

    QVariantMap status() const;
    void setOutput(bool on);
    void startRun(int rate, const QList<int>& channels);
    void stopRun();
    void mark(const QString& text);

signals:
    void runStarted();
    void runFinished(const QString& file);

private:
    void followRun(GLWidget* tab);
    bool refuseWithoutUnit();

    MainWindow* m_window;
    QJsonObject m_lastStatus;
};

class DBusAdaptor : public QDBusAbstractAdaptor
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "io.quenlor.Ampora1")
public:
    explicit DBusAdaptor(DBusService* service);

public slots:
    QVariantMap Status();
    void SetOutput(bool on);
    void StartRun(int rate, const QList<int>& channels);
    void StopRun();
    void Mark(const QString& text);

signals:
    void RunStarted();
    void RunFinished(const QString& file);

private:
    DBusService* m_service;
};
