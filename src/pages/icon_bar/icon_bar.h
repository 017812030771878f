#pragma once

#include <QWidget>

class QPushButton;

namespace quillon {

class AppLogo;
class OutlinedIconButton;
class Registry;

// The band at the top of the main page: the connect button, whose text and
// action follow the device connector's state, five icon buttons (connection
// settings, open file, save file as, view settings, communication settings)
// and the logo on the right. Keeps no state of its own: it is refreshed at
// every notification of the device connector and the command file holder.
// GUI thread.
class IconBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 65;

    explicit IconBar(Registry& registry, QWidget* parent = nullptr);

    QPushButton* connectButton() const { return _connect; }
    OutlinedIconButton* connectionSettingsButton() const { return _connectionSettings; }
    OutlinedIconButton* openFileButton() const { return _openFile; }
    OutlinedIconButton* saveFileAsButton() const { return _saveFileAs; }
    OutlinedIconButton* viewSettingsButton() const { return _viewSettings; }
    OutlinedIconButton* commSettingsButton() const { return _commSettings; }
    AppLogo* logo() const { return _logo; }
    // Whether the connect button shows the error colour (while connected).
    bool connectShowsError() const { return _connectShowsError; }

    // Reads the connector and the command files again.
    void refresh();

protected:
    void changeEvent(QEvent* event) override;

private:
    void applyTheme();
    void pressConnect();

    Registry& _registry;
    QPushButton* _connect;
    OutlinedIconButton* _connectionSettings;
    OutlinedIconButton* _openFile;
    OutlinedIconButton* _saveFileAs;
    OutlinedIconButton* _viewSettings;
    OutlinedIconButton* _commSettings;
    AppLogo* _logo;
    bool _connectShowsError = false;
};

}  // namespace quillon
