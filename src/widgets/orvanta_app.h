#pragma once

#include "core/snack_bar_state_notifier.h"

#include <QList>
#include <QLocale>
#include <QPointer>
#include <QWidget>

#include <memory>

namespace quillon {

class MessageBarHost;
class Registry;

// The application frame: shows the home page in the theme in force, hosts
// the transient messages and, after every build, points the log at the day's
// file. It is rebuilt (theme re-applied) whenever the theme mode, the system's
// appearance or the message key changes. GUI thread only.
class OrvantaApp : public QWidget {
    Q_OBJECT
public:
    OrvantaApp(Registry& registry, const QString& title, QWidget* home,
               const QList<QLocale>& supportedLocales, const QString& logFolder,
               QWidget* parent = nullptr);
    ~OrvantaApp() override;

    const QString& title() const { return _title; }
    const QString& logFolder() const { return _logFolder; }
    QWidget* home() const { return _home; }
    MessageBarHost* messageHost() const { return _messages; }
    bool isDark() const { return _dark; }
    // How many builds, and how many after-frame steps have run.
    int buildCount() const { return _builds; }
    int afterFrameCount() const { return _afterFrames; }

signals:
    // Once, after the first frame's log setup.
    void firstFrameDone();

protected:
    void showEvent(QShowEvent* event) override;
    bool event(QEvent* event) override;

private:
    void build();
    void attachMessages();
    void scheduleAfterFrame();
    void afterFrame();
    void fadeFrom(const QPixmap& previous);

    Registry& _registry;
    QString _title;
    QPointer<QWidget> _home;
    QList<QLocale> _locales;
    QString _logFolder;
    MessageBarHost* _messages;
    std::shared_ptr<MessengerKey> _key;
    bool _dark = false;
    bool _afterFramePending = false;
    bool _firstFrameSeen = false;
    int _builds = 0;
    int _afterFrames = 0;
};

}  // namespace quillon
