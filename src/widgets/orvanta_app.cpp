/*
 * The top frame around the home widget: it applies the theme, hosts the message bar and runs work
 * that has to wait until the frame is up. Changes of the theme or messenger provider lead to
 * build(), which sets palettes and font, connects the message bar to the current messenger key and
 * schedules afterFrame(). That step sets the log folder and application title, and announces the
 * first frame once. The flag _afterFramePending links build(), showEvent() and afterFrame(), so a
 * frame built while hidden does this work when shown.
 */
#include "widgets/orvanta_app.h"

#include "core/app_directory.h"
#include "core/logging_notifier.h"
#include "core/registry.h"
#include "core/theme_mode.h"
#include "widgets/assets.h"
#include "widgets/message_bar_host.h"
#include "widgets/theme.h"
#include "widgets/theme_style.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPropertyAnimation>
#include <QTimer>
#include <QToolTip>
#include <QVBoxLayout>

#include <cstdio>
#include <exception>

namespace quillon {

namespace {
constexpr int kThemeFadeMs = 200;
}

OrvantaApp::OrvantaApp(Registry& registry, const QString& title, QWidget* home,
                       const QList<QLocale>& supportedLocales, const QString& logFolder,
                       QWidget* parent)
    : QWidget(parent),
      _registry(registry),
      _title(title),
      _home(home),
      _locales(supportedLocales),
      _logFolder(logFolder),
      _messages(nullptr) {
    initAssets();
    installThemeStyle();
    // Without this, a style sheet anywhere in the tree cuts its widgets off
    // from the theme palette set here.
    QCoreApplication::setAttribute(Qt::AA_UseStyleSheetPropagationInWidgetStyles);
    setObjectName(QStringLiteral("orvantaApp"));
    setWindowTitle(title);
    setAutoFillBackground(true);
    if (!_locales.isEmpty()) {
        setLocale(_locales.front());
        QLocale::setDefault(_locales.front());
    }
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (home) {
        layout->addWidget(home);
    }
    // Left out of the layout, so it lies over the home widget and places itself.
    _messages = new MessageBarHost(this);

    registry.watch(themeProvider, this, [this] { build(); });
    registry.watch(snackBarProvider, this, [this] { build(); });
    build();
}

OrvantaApp::~OrvantaApp() {
    // Messages raised after the frame is gone are dropped, as before it existed.
    if (_key && _key->host == _messages) {
        _key->host = nullptr;
    }
}

void OrvantaApp::build() {
    ++_builds;
    const Theme& theme = effectiveTheme(_registry);
    // The first build has no earlier look to fade from, so it never counts as a change.
    const bool themeChanged = _builds > 1 && theme.dark != _dark;
    QPixmap previous;
    if (themeChanged && isVisible() && !size().isEmpty()) {
        // The picture must be taken before the palette and font change below, or it would show the
        // new look.
        previous = grab();
    }
    _dark = theme.dark;
    setFrameTheme(this, theme);
    const QPalette palette = themePalette(theme);
    setPalette(palette);
    setFont(themeFont(theme));
    QToolTip::setPalette(palette);
    // Inside another window, that window gets the palette too, so the area around the frame
    // matches.
    if (window() != this) {
        window()->setPalette(palette);
    }
    attachMessages();
    if (!previous.isNull()) {
        fadeFrom(previous);
    }
    scheduleAfterFrame();
}

void OrvantaApp::attachMessages() {
    std::shared_ptr<MessengerKey> key = _registry.read(snackBarProvider)->value();
    if (key == _key) {
        return;
    }
    // The old key must stop pointing at this bar before the new one takes over, so just one key
    // leads here.
    if (_key && _key->host == _messages) {
        _key->host = nullptr;
    }
    _key = std::move(key);
    _key->host = _messages;
}

void OrvantaApp::fadeFrom(const QPixmap& previous) {
    // The old look fades out over the new one.
    auto* cover = new QLabel(this);
    // Clicks go through to the real widgets while the old look is fading.
    cover->setAttribute(Qt::WA_TransparentForMouseEvents);
    cover->setPixmap(previous);
    cover->setGeometry(rect());
    auto* effect = new QGraphicsOpacityEffect(cover);
    cover->setGraphicsEffect(effect);
    cover->show();
    cover->raise();
    auto* fade = new QPropertyAnimation(effect, "opacity", cover);
    fade->setDuration(kThemeFadeMs);
    fade->setStartValue(1.0);
    fade->setEndValue(0.0);
    // The effect and the animation are children of the cover, so deleting the cover removes all
    // three. The deletion is deferred because the animation is still emitting its signal.
    connect(fade, &QPropertyAnimation::finished, cover, &QObject::deleteLater);
    fade->start();
}

void OrvantaApp::scheduleAfterFrame() {
    _afterFramePending = true;
    if (isVisible()) {
        // A zero timer fires once control is back in the event loop, after the current build has
        // finished.
        QTimer::singleShot(0, this, &OrvantaApp::afterFrame);
    }
}

void OrvantaApp::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (_afterFramePending) {
        QTimer::singleShot(0, this, &OrvantaApp::afterFrame);
    }
}

void OrvantaApp::afterFrame() {
    // Several builds in a row queue several timers; the first to fire clears the flag and does the
    // work, and the rest stop here.
    if (!_afterFramePending) {
        return;
    }
    _afterFramePending = false;
    ++_afterFrames;
    try {
        _registry.read(loggingProvider)->setLoggingFileDirectory(_logFolder);
    } catch (const std::exception& e) {
        // Logging never bothers the user: the console logger carries on.
        std::fprintf(stderr, "Quillon 2: no log file, logging to the console only: %s\n", e.what());
    }
    _registry.read(applicationDirectoryProvider)->setApplicationTitle();
    if (!_firstFrameSeen) {
        _firstFrameSeen = true;
        emit firstFrameDone();
    }
}

bool OrvantaApp::event(QEvent* event) {
    // Only the system mode follows the desktop; with a fixed light or dark mode these events
    // change nothing here.
    if ((event->type() == QEvent::ApplicationPaletteChange ||
         event->type() == QEvent::ThemeChange) &&
        _registry.read(themeProvider)->value() == ThemeMode::system) {
        // Rebuild outside the event so the new system palette is in place.
        QTimer::singleShot(0, this, [this] {
            // Compared again when the timer fires, so repeated events, or a new palette of the
            // same darkness, cause no extra build.
            if (isEffectivelyDark(_registry) != _dark) {
                build();
            }
        });
    }
    return QWidget::event(event);
}

}  // namespace quillon
