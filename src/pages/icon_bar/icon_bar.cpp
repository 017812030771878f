/*
 * Builds the top bar and keeps its buttons in step with the device connector and the command file
 * holder. Both sources lead to refresh(), which reads the current values anew instead of taking
 * them from the notification, so it can be called at any time. A press on the connect button goes
 * through pressConnect(), which asks getPossibleAction() for the step that fits the state and
 * starts it detached; the label changes only when the connector reports a new state. Pictures take
 * a separate path: applyTheme() tints them at construction and again on palette or parent changes.
 */
#include "pages/icon_bar/icon_bar.h"

#include "core/detached_task.h"
#include "core/registry.h"
#include "pages/icon_bar/comm_popup.h"
#include "pages/icon_bar/connection_popup.h"
#include "pages/icon_bar/view_popup.h"
#include "provider/command_file_notifier.h"
#include "provider/device_connection_state.h"
#include "provider/device_connector.h"
#include "widgets/app_logo.h"
#include "widgets/icons.h"
#include "widgets/outlined_icon_button.h"
#include "widgets/theme.h"
#include "widgets/enter_press.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace quillon {

namespace {

// The switch has no default, so a compiler can warn when a state is added; disconnected leaves it
// and takes the final return.
QString connectText(DeviceConnectionState state) {
    switch (state) {
        case DeviceConnectionState::connecting:
            return QStringLiteral("Connecting...");
        case DeviceConnectionState::connected:
            return QStringLiteral("Disconnect");
        case DeviceConnectionState::disconnecting:
            return QStringLiteral("Disconnecting...");
        case DeviceConnectionState::disconnected:
            break;
    }
    return QStringLiteral("Connect");
}

// 65 - 12 - 18 = 35. The 12 and 18 are the top and bottom margins of connectBox in the
// constructor, so change them together or the button no longer fills its box exactly.
constexpr int kConnectHeight = IconBar::kHeight - 12 - 18;

}  // namespace

IconBar::IconBar(Registry& registry, QWidget* parent) : QWidget(parent), _registry(registry) {
    setObjectName(QStringLiteral("iconBar"));
    setFixedHeight(kHeight);

    _connect = new QPushButton(QStringLiteral("Connect"), this);
    _connect->setObjectName(QStringLiteral("connectButton"));
    _connect->setFixedHeight(kConnectHeight);
    _connect->setFocusPolicy(Qt::StrongFocus);
    _connect->setAutoDefault(false);
    pressOnEnter(_connect);
    connect(_connect, &QPushButton::clicked, this, &IconBar::pressConnect);

    // The open and save buttons capture this pointer once, so it must stay valid for as long as
    // they can be clicked.
    auto* commands = registry.read(commandProvider);
    // Their pictures follow the theme: applyTheme() sets them.
    _connectionSettings = new OutlinedIconButton(
        QIcon(), [this] { showConnectionPopup(_registry, this); },
        QStringLiteral("Connection settings"), this);
    _openFile = new OutlinedIconButton(
        QIcon(), [commands] { commands->loadFile(); }, QStringLiteral("Open file"), this);
    _saveFileAs = new OutlinedIconButton(
        QIcon(),
        [commands] {
            // refresh() disables the button when no file is selected, but the selection is read
            // again at the click, so a null file never reaches saveFile().
            if (const auto file = commands->selectedFile()) {
                commands->saveFile(file, /*openFilePicker=*/true);
            }
        },
        QStringLiteral("Save file as"), this);
    _viewSettings = new OutlinedIconButton(
        QIcon(), [this] { showViewPopup(_registry, this); }, QStringLiteral("View settings"), this);
    _commSettings = new OutlinedIconButton(
        QIcon(), [this] { showCommPopup(_registry, this); },
        QStringLiteral("Communication settings"), this);
    _connectionSettings->setObjectName(QStringLiteral("connectionSettingsButton"));
    _openFile->setObjectName(QStringLiteral("openFileButton"));
    _saveFileAs->setObjectName(QStringLiteral("saveFileAsButton"));
    _viewSettings->setObjectName(QStringLiteral("viewSettingsButton"));
    _commSettings->setObjectName(QStringLiteral("commSettingsButton"));

    _logo = new AppLogo(registry, this);
    // The logo gives way first when the window is narrow.
    _logo->setMinimumWidth(0);
    // With a minimum of 0 and this cap, the logo can shrink but never grows past its natural
    // width; spare room goes to the stretch in the row.
    _logo->setMaximumWidth(_logo->sizeHint().width());
    _logo->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    auto* connectBox = new QVBoxLayout;
    connectBox->setContentsMargins(12, 12, 12, 18);
    connectBox->addWidget(_connect);
    row->addLayout(connectBox);
    // The icon buttons sit level with the connect button.
    auto* icons = new QHBoxLayout;
    // The connect button's middle lies at 12 + 35 / 2 = 29 with integer division; taking off 20
    // gives a top margin of 9, which centres a button 40 pixels high on it.
    icons->setContentsMargins(0, 12 + kConnectHeight / 2 - 20, 0, 0);
    icons->setSpacing(2);
    for (QWidget* button :
         {static_cast<QWidget*>(_connectionSettings), static_cast<QWidget*>(_openFile),
          static_cast<QWidget*>(_saveFileAs), static_cast<QWidget*>(_viewSettings),
          static_cast<QWidget*>(_commSettings)}) {
        icons->addWidget(button, 0, Qt::AlignTop);
    }
    row->addLayout(icons);
    row->addStretch(1);
    auto* logoBox = new QVBoxLayout;
    logoBox->setContentsMargins(8, 8, 8, 8);
    logoBox->addWidget(_logo, 0, Qt::AlignVCenter);
    row->addLayout(logoBox);

    // Each call links one pair, starting from the widget the call before placed, so the chain
    // follows the order on screen. A new button needs its own link here.
    setTabOrder(_connect, _connectionSettings);
    setTabOrder(_connectionSettings, _openFile);
    setTabOrder(_openFile, _saveFileAs);
    setTabOrder(_saveFileAs, _viewSettings);
    setTabOrder(_viewSettings, _commSettings);

    // Only the link's state is shown here, never the traffic.
    connect(registry.read(connectionProvider), &DeviceConnector::stateChanged, this,
            [this] { refresh(); });
    registry.watch(commandProvider, this, [this] { refresh(); });
    // The icon buttons were created with empty icons, and the subscriptions above report later
    // changes, so both are run once here for the starting look.
    applyTheme();
    refresh();
}

// The pictures follow the theme's text colour.
void IconBar::applyTheme() {
    const Theme& theme = themeOf(this);
    const std::pair<OutlinedIconButton*, IconName> pictures[] = {
        {_connectionSettings, IconName::cable}, {_openFile, IconName::openFile},
        {_saveFileAs, IconName::floppy},        {_viewSettings, IconName::eye},
        {_commSettings, IconName::gear},
    };
    for (const auto& [button, name] : pictures) {
        button->setIcon(tintedIcon(name, theme));
    }
}

// A new parent can bring a different theme without the bar's own code being told, hence
// ParentChange as well as PaletteChange.
void IconBar::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ParentChange) {
        applyTheme();
    }
}

void IconBar::refresh() {
    auto* connector = _registry.read(connectionProvider);
    const DeviceConnectionState state = connector->connectionState();
    const bool hasInterface = connector->commInterface() != nullptr;
    // The action is only tested for existence here, not run; pressConnect() fetches its own.
    const bool hasAction = static_cast<bool>(getPossibleAction(state, *connector));

    // Only a new state changes the button, and a renamed one is announced to
    // screen readers.
    const QString text = connectText(state);
    // The accessible name is compared too: on the first refresh in the disconnected state the text
    // is already "Connect", but the name is still empty and has to be set.
    if (_connect->text() != text || _connect->accessibleName() != text) {
        _connect->setText(text);
        _connect->setAccessibleName(text);
    }
    _connect->setEnabled(hasInterface && hasAction);

    const bool showError = state == DeviceConnectionState::connected;
    // The style sheet is touched only when the connected state is entered or left, as setting one
    // makes Qt restyle the button. The flag starts false, matching the unstyled button the
    // constructor makes.
    if (showError != _connectShowsError) {
        _connectShowsError = showError;
        if (showError) {
            // The error colour is the same in both themes. Fusion would wash a
            // palette colour out into a pale gradient that white text cannot
            // be read on, so the button is filled with the colour itself.
            const Theme& theme = lightTheme();
            // %1 stands twice in the rule and arg() fills both, so background and border share the
            // error colour; %3 colours the thicker focus border.
            _connect->setStyleSheet(
                QStringLiteral("QPushButton { background-color: %1; color: %2; border: 1px solid "
                               "%1; border-radius: 3px; padding: 0 12px; }"
                               "QPushButton:focus { border: 2px solid %3; }")
                    .arg(theme.error.name(), theme.onError.name(), theme.onSurface.name()));
        } else {
            _connect->setStyleSheet(QString());  // back to the frame's theme
        }
    }

    // Only the connected state locks the settings; they stay reachable while connecting or
    // disconnecting.
    _connectionSettings->setEnabled(state != DeviceConnectionState::connected);
    _saveFileAs->setEnabled(_registry.read(commandProvider)->selectedFile() != nullptr);
}

void IconBar::pressConnect() {
    auto* connector = _registry.read(connectionProvider);
    if (!connector->commInterface()) {
        return;
    }
    // The action is looked up from the state at the moment of the press, not the one last drawn.
    // An empty result means nothing can be done in that state, and the press is ignored.
    if (auto action = getPossibleAction(connector->connectionState(), *connector)) {
        // The connector reports its own failures; the flow runs on by itself.
        startDetached(_registry, action(), "Connecting or disconnecting");
    }
}

}  // namespace quillon
